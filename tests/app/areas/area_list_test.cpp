// The area list as --areas reads it: telling the kinds of file apart, the plain list, and
// the search for a fidoconfig.
#include "app/areas/area_list.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

// $FIDOCONFIG as the test wants it, restored afterwards.
class FidoconfigEnv {
 public:
  // A null value unsets the variable, while "" leaves it set but empty. The environment belongs to
  // the whole process, so the object should live no longer than the checks that need it.
  explicit FidoconfigEnv(const char* value) {
    const char* old = std::getenv("FIDOCONFIG");
    had_ = old != nullptr;
    // Copied into a string, because the pointer from getenv may not survive the setenv or unsetenv
    // below.
    if (had_) old_ = old;
    if (value != nullptr) {
      setenv("FIDOCONFIG", value, 1);
    } else {
      unsetenv("FIDOCONFIG");
    }
  }
  ~FidoconfigEnv() {
    // had_ decides, not an empty old_, so a variable that was set to "" comes back as "" and not
    // as unset.
    if (had_) {
      setenv("FIDOCONFIG", old_.c_str(), 1);
    } else {
      unsetenv("FIDOCONFIG");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

// Puts each area on a line as tag|path|format, so that one string comparison covers the count, the
// order and these three fields.
std::string Describe(const AreaList& areas) {
  std::string out;
  for (const Area& area : areas) {
    out += area.tag + "|" + area.path + "|" + AreaFormatName(area.format) + "\n";
  }
  return out;
}

TEST(AreaListTest, KindOfFile) {
  struct Case {
    std::vector<std::string> lines;
    bool fidoconfig;
  } const cases[] = {
      {{"EchoArea A /f/a -b Jam"}, true},
      {{"", "  # comment", "include /etc/fido/areas"}, true},
      {{"; a comment of another comment character", "CommentChar ;"}, true},
      {{"! comment", "$ comment", "% comment", "version 0.15"}, true},
      {{"SYSOP Jane Doe"}, true},
      {{"address 2:5020/9999"}, true},
      {{"set base=/var/spool"}, true},
      {{"ifdef HUB"}, true},
      {{"LINUX.TALK /var/spool/fido/jam/linux.talk", "include x"}, false},
      {{"/var/spool/fido/jam/linux.talk"}, false},
      {{"# only comments", ""}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    // The last line names the failing case; back() on an empty vector is undefined, hence the test
    // for the case without lines.
    EXPECT_EQ(LooksLikeFidoconfig(c.lines), c.fidoconfig)
        << (c.lines.empty() ? "" : c.lines.back());
  }
}

TEST(AreaListTest, PlainList) {
  std::string dir = TempDir();
  ASSERT_TRUE(WriteWholeFile(dir + "/list",
                             "# areas to search\n"
                             "\n"
                             "LINUX.TALK /var/spool/fido/jam/linux\n"
                             "   /var/spool/fido/jam/su.general\r\n"
                             "  # indented comment\n"
                             "\t\n"
                             "MY.AREA   /home/jane/my base  \n"
                             "relative/base/\n"
                             "plain\n"
                             "EchoArea /f/x\n"));  // a tag, not a keyword: the first line decided
  AreaList areas;
  std::vector<std::string> warnings;
  Status status = ReadAreaList(dir + "/list", &areas, &warnings);
  ASSERT_TRUE(status.ok()) << status.place();
  // A line with a path alone takes its tag from the last path component, a trailing slash aside:
  // "relative/base/" gives "base" and keeps its path as written. After a tag the rest of the line
  // is the path, so the blank inside "my base" stays while the blanks at the end go.
  EXPECT_EQ(Describe(areas),
            "LINUX.TALK|/var/spool/fido/jam/linux|JAM\n"
            "su.general|/var/spool/fido/jam/su.general|JAM\n"
            "MY.AREA|/home/jane/my base|JAM\n"
            "base|relative/base/|JAM\n"
            "plain|plain|JAM\n"
            "EchoArea|/f/x|JAM\n");
  EXPECT_TRUE(warnings.empty());
}

// The first line after the comment starts with a keyword, which is enough for the file to be
// parsed as a fidoconfig. The area without -b is expected as Squish.
TEST(AreaListTest, FidoconfigNamedOnTheCommandLine) {
  std::string dir = TempDir();
  ASSERT_TRUE(WriteWholeFile(dir + "/config",
                             "# main configuration\n"
                             "EchoArea LINUX.TALK /f/linux -b Jam\n"
                             "EchoArea SU.GENERAL /f/su\n"));
  AreaList areas;
  std::vector<std::string> warnings;
  ASSERT_TRUE(ReadAreaList(dir + "/config", &areas, &warnings).ok());
  EXPECT_EQ(Describe(areas), "LINUX.TALK|/f/linux|JAM\nSU.GENERAL|/f/su|Squish\n");
}

// A fidoconfig that can be read only once (a FIFO, as `--areas=<(...)` gives) is read once:
// the lines that told it from a plain list are the ones parsed.
TEST(AreaListTest, AFidoconfigReadOnceFromAFifo) {
  std::string dir = TempDir();
  const std::string fifo = dir + "/config.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until a reader opens it, so the writer needs a thread of its
  // own.
  std::thread writer([fifo] {
    std::ofstream(fifo) << "EchoArea LINUX.TALK /f/linux -b Jam\nEchoArea SU.GENERAL /f/su\n";
  });
  AreaList areas;
  std::vector<std::string> warnings;
  const Status status = ReadAreaList(fifo, &areas, &warnings);
  // Joined before the assertion, which returns from the test on failure: destroying a thread that
  // is still joinable ends the whole process.
  writer.join();
  ASSERT_TRUE(status.ok()) << status.place();
  EXPECT_EQ(Describe(areas), "LINUX.TALK|/f/linux|JAM\nSU.GENERAL|/f/su|Squish\n");
}

// The code tells the cases apart: 2 for a file absent from an existing folder, 3 when the folder
// is absent too, 5 when the path is itself a folder.
TEST(AreaListTest, MissingFile) {
  std::string dir = TempDir();
  struct Case {
    std::string path;
    int code;
  } const cases[] = {
      {dir + "/absent", 2}, {dir + "/nodir/absent", 3}, {dir, 5},  // a folder
  };
  for (const Case& c : cases) {
    // Starts with an entry, so that the check for an empty list shows that a failed read clears
    // what was there.
    AreaList areas{{"OLD", "/old", AreaFormat::kJam}};
    std::vector<std::string> warnings;
    Status status = ReadAreaList(c.path, &areas, &warnings);
    EXPECT_EQ(status.kind(), Failure::kRunError) << c.path;
    EXPECT_EQ(status.code(), c.code) << c.path;
    EXPECT_EQ(status.place(), "Open of file " + c.path);
    EXPECT_TRUE(areas.empty()) << c.path;
  }
}

TEST(AreaListTest, DefaultFidoconfigFromEnvironment) {
  std::string dir = TempDir();
  // No keyword on the first line: found as the default, it is a fidoconfig all the same.
  ASSERT_TRUE(WriteWholeFile(dir + "/config",
                             "LINUX.TALK /f/not-an-area\n"
                             "EchoArea LINUX.TALK /f/linux -b Jam\n"));
  FidoconfigEnv env((dir + "/config").c_str());
  AreaList areas;
  std::vector<std::string> warnings;
  // An empty path asks for the default fidoconfig, here the one the variable names. The line
  // without a keyword adds no area.
  Status status = ReadAreaList("", &areas, &warnings);
  ASSERT_TRUE(status.ok()) << status.place();
  EXPECT_EQ(Describe(areas), "LINUX.TALK|/f/linux|JAM\n");
}

TEST(AreaListTest, DefaultFidoconfigMissing) {
  std::string dir = TempDir();
  {
    FidoconfigEnv env((dir + "/absent").c_str());  // named but missing: no search further
    AreaList areas;
    std::vector<std::string> warnings;
    Status status = ReadAreaList("", &areas, &warnings);
    EXPECT_EQ(status.code(), 2);
    // The place names the absent file itself, so the result is the same on a machine that has a
    // config in one of the default places.
    EXPECT_EQ(status.place(), "Open of file " + dir + "/absent");
  }
}

// "first" is never created and the other two exist, so "second" shows that the order of the places
// decides; with no file found the answer is an empty string.
TEST(AreaListTest, FindFidoconfig) {
  std::string dir = TempDir();
  ASSERT_TRUE(WriteWholeFile(dir + "/second", ""));
  ASSERT_TRUE(WriteWholeFile(dir + "/third", ""));
  std::vector<std::string> places = {dir + "/first", dir + "/second", dir + "/third"};
  {
    FidoconfigEnv env(nullptr);
    EXPECT_EQ(FindFidoconfig(places), dir + "/second");
    EXPECT_EQ(FindFidoconfig({dir + "/first"}), "");
  }
  {
    FidoconfigEnv env("");  // empty counts as unset
    EXPECT_EQ(FindFidoconfig(places), dir + "/second");
  }
  {
    FidoconfigEnv env("/somewhere/else");
    // The variable wins over files that do exist in places, and its path is returned as it stands.
    EXPECT_EQ(FindFidoconfig(places), "/somewhere/else");
  }
  EXPECT_EQ(DefaultFidoconfigPlaces(),
            (std::vector<std::string>{"/etc/fido/config", "/etc/husky/config",
                                      "/usr/local/etc/fido/config"}));
}

// The example of the README and the manual page stays a file this program reads as shown.
TEST(AreaListTest, ExampleFidoconfig) {
  // The expected list holds only with this variable unset, so the test stops here if the
  // surroundings set it.
  ASSERT_EQ(std::getenv("FIDO_EXTRA_AREAS"), nullptr);
  AreaList areas;
  std::vector<std::string> warnings;
  // TRAWLEX_TEST_DATA has to be a string literal, since it is joined to the one after it at
  // compile time.
  Status status =
      ReadAreaList(TRAWLEX_TEST_DATA "/../../examples/fidoconfig.example", &areas, &warnings);
  ASSERT_TRUE(status.ok()) << status.place();
  EXPECT_TRUE(warnings.empty());
  const std::string base = "/var/spool/fido/msgbase/";
  // Passthrough areas stay in the list with an empty path, which shows as "||".
  EXPECT_EQ(Describe(areas),
            "NetMail|" + base + "netmail|JAM\n" + "BadMail|" + base + "badmail|JAM\n" + "Dupes|" +
                base + "dupes|JAM\n" + "Local.Sysop|" + base + "local.sysop|JAM\n" + "LINUX.TALK|" +
                base + "linux.talk|JAM\n" + "SU.GENERAL|" + base + "su.general|JAM\n" +
                "SU.HARDW.PC|" + base + "su.hardw.pc|Squish\n" + "RU.MODEM|" + base +
                "ru.modem|Squish\n" + "SU.FTN.TECH||passthrough\n" + "N5020.INFO||passthrough\n");
}

}  // namespace
