// The run over an area list (--areas) of the built program: the areas in list order, each
// with its own range, the tag in every /RI line and /RF block, areas without a base yet and
// of other formats counted, unreadable ones reported with the run going on, /IF lists that
// name their areas, and the refusal of a result that would overwrite one of the bases.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_trawlex.h"
#include "e2e/sample_base.h"
#include "support/jam_builder.h"
#include "support/temp_dir.h"

namespace {

// All the senders used with it have an "a" in their names, which the range test needs to match
// every message. Lines end with CR, as in the other fixture texts.
FixtureMessage Message(const std::string& from, const std::string& subject) {
  FixtureMessage m;
  m.from = from;
  m.to = "All";
  m.subject = subject;
  m.text = "Hello All,\rtext about " + subject + "\r--- Editor 1.0\r * Origin: Node (2:5020/1)\r";
  m.date_written = 857545689u;
  return m;
}

// RU.LINUX: 3 messages (Vera at 0 and 2); FIDO.SOFT: 2 (Vera at 1); NEW.AREA: no base yet;
// BAD.AREA: files that are no JAM base; a Squish and a passthrough area.
struct Areas {
  std::string dir, list, script;
  JamBuilder linux_base, soft_base;
  // These are paths without an extension, as /BF takes them; tests that need a single file add
  // .JHR or another.
  std::string linux_path, soft_path, bad_path;

  std::string Path(const std::string& name) const { return dir + "/" + name; }
};

// The files of BAD.AREA are written in either case, and with_bad only decides whether the list
// names them. Its entry stands between RU.LINUX and FIDO.SOFT, so matches from FIDO.SOFT show that
// the run went on after the failure.
Areas MakeAreas(bool with_bad = true) {
  Areas a;
  a.dir = TempDir();
  a.linux_base.Add(Message("Vera", "kernel"));
  a.linux_base.Add(Message("Oskar", "modules"));
  a.linux_base.Add(Message("Vera", "systemd"));
  a.linux_path = a.linux_base.Write(a.dir + "/ru.linux");
  a.soft_base.Add(Message("Ilya", "binkd"));
  a.soft_base.Add(Message("Vera", "golded"));
  a.soft_path = a.soft_base.Write(a.dir + "/fido.soft");
  a.bad_path = a.dir + "/bad";
  // All three files exist, so this area fails by its content, while NEW.AREA has no files at all
  // and is only counted.
  for (const char* ext : {".JHR", ".JDT", ".JDX"}) WriteWholeFile(a.bad_path + ext, "not a base");
  a.list = a.dir + "/areas.lst";
  WriteWholeFile(a.list,
                 "# echo areas\n"
                 "RU.LINUX " +
                     a.linux_path + "\n" + (with_bad ? "BAD.AREA " + a.bad_path + "\n" : "") +
                     "NEW.AREA " + a.dir +
                     "/new\n"
                     "FIDO.SOFT " +
                     a.soft_path + "\n");
  a.script = a.dir + "/vera.scr";
  // The script is in lower case and the sender is "Vera", so the matches also depend on a search
  // that ignores case.
  WriteWholeFile(a.script, "FROM(\"vera\")\r\n");
  return a;
}

TEST(AreaRunTest, IndexLinesCarryTheirTagInListOrder) {
  Areas a = MakeAreas(false);
  const std::string out = a.Path("found.idx");
  RunResult r = RunTrawlex({"--areas=" + a.list, "/SF" + a.script, "/RI" + out, "/NP"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  // Record numbers count from 0 and start again in each area: Vera is at 0 and 2 of the first, and
  // at 1 of the second.
  EXPECT_EQ(ReadWholeFile(out), "0\tRU.LINUX\r\n2\tRU.LINUX\r\n1\tFIDO.SOFT\r\n");
  const std::string shown = WithoutTimeLine(r.out);
  // NEW.AREA is in the list but not in this count, and the 5 messages are the 3 and 2 of the areas
  // that have a base.
  EXPECT_NE(shown.find("  Areas                 : 2\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("  Message(s) to process : 5\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("3 message(s) found\n2 area(s) searched\n"
                       "1 area(s) without a base yet skipped\n"),
            std::string::npos)
      << shown;
  EXPECT_EQ(r.err, "");
}

TEST(AreaRunTest, TextBlocksNameTheirArea) {
  Areas a = MakeAreas(false);
  const std::string out = a.Path("found.txt");
  RunResult r = RunTrawlex({"--areas=" + a.list, "/SF" + a.script, "/RF" + out, "/NM", "/NK"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const std::string text = ReadWholeFile(out);
  const size_t top = text.find("]\xC4\xC4\xC4\r\n");
  ASSERT_NE(top, std::string::npos);
  // The searched mark is 6 bytes long, so top + 6 is the start of the first line after it. The 28
  // bytes are 17 for the area line with its CR LF and 11 for "Msg  : 1 of".
  EXPECT_EQ(text.substr(top + 6, 28), "Area : RU.LINUX\r\nMsg  : 1 of");
  // Message numbers in the text count from 1, so record 1 shows as 2, and the total is that of its
  // own area, not the 5 of the run.
  const size_t soft = text.find("Area : FIDO.SOFT\r\nMsg  : 2 of 2\r\n");
  EXPECT_NE(soft, std::string::npos) << text;
  // The last block of the first area must come before the first block of the second, so the blocks
  // of two areas never mix.
  EXPECT_LT(text.rfind("Area : RU.LINUX"), soft);
}

TEST(AreaRunTest, UnreadableAreasAreReportedAndTheRunGoesOn) {
  Areas a = MakeAreas();
  // A base the tosser half made: its .JDX is missing, which is no base yet either.
  JamBuilder half;
  half.Add(Message("Vera", "lost"));
  const std::string half_path = half.Write(a.dir + "/half");
  // The base is written whole first and then loses its index, which leaves the header and text
  // files in place.
  half.RemoveFile(JamFile::kJdx);
  WriteWholeFile(a.list, ReadWholeFile(a.list) + "HALF " + half_path + "\n");
  const std::string out = a.Path("found.idx");
  RunResult r = RunTrawlex({"--areas=" + a.list, "/SF" + a.script, "/RI" + out, "/NP"});
  // Matches were found, but an unreadable area outranks the exit code 1 that they would give.
  EXPECT_EQ(r.exit_code, 4) << "the code of the first unreadable area";
  EXPECT_EQ(ReadWholeFile(out), "0\tRU.LINUX\r\n2\tRU.LINUX\r\n1\tFIDO.SOFT\r\n");
  EXPECT_EQ(r.err, "trawlex: area BAD.AREA: " + a.bad_path +
                       " isn't a JAM base !; area skipped\n"
                       "trawlex: area HALF: " +
                       half_path + ".JDX does not exist; area skipped\n");
  // HALF counts as not readable together with BAD.AREA; only NEW.AREA, which has no files, counts
  // as an area without a base yet.
  EXPECT_NE(r.out.find("2 area(s) searched\n1 area(s) without a base yet skipped\n"
                       "2 area(s) not readable\n"),
            std::string::npos)
      << r.out;
}

// An area whose messages were all purged (its index empty) is no failure: it is counted and
// the run ends as if it were not there.
TEST(AreaRunTest, AnAreaWithoutMessagesIsNoFailure) {
  Areas a = MakeAreas(/*with_bad=*/false);
  JamBuilder empty;
  // Write without any Add before it gives a base that exists but holds no message, which is
  // counted apart from an area without a base.
  const std::string empty_path = empty.Write(a.dir + "/purged");
  WriteWholeFile(a.list, ReadWholeFile(a.list) + "PURGED " + empty_path + "\n");
  const std::string out = a.Path("found.idx");
  RunResult r = RunTrawlex({"--areas=" + a.list, "/SF" + a.script, "/RI" + out, "/NP"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadWholeFile(out), "0\tRU.LINUX\r\n2\tRU.LINUX\r\n1\tFIDO.SOFT\r\n");
  EXPECT_NE(r.out.find("2 area(s) searched\n1 area(s) without a base yet skipped\n"
                       "1 area(s) without messages skipped\n"),
            std::string::npos)
      << r.out;
}

// The Squish and *.MSG areas whose files the tosser has not made yet count as such; a
// passthrough area is of no format read.
TEST(AreaRunTest, AreasOfOtherFormatsAreCountedFromAFidoconfig) {
  Areas a = MakeAreas(false);
  const std::string config = a.Path("config");
  WriteWholeFile(config,
                 "# husky main config\n"
                 "address 2:5020/9999\n"
                 "EchoAreaDefaults -b Jam\n"
                 "EchoArea RU.LINUX " +
                     a.linux_path +
                     " -a 2:5020/9999 2:5020/1\n"
                     "EchoArea SU.SQUISH " +
                     a.dir +
                     "/sq -b Squish\n"
                     "EchoArea FIDO.SOFT " +
                     a.soft_path +
                     "\n"
                     "EchoArea PASS.THRU passthrough\n"
                     "NetmailArea NETMAIL " +
                     a.dir + "/netmail -b Msg\n");
  const std::string out = a.Path("found.idx");
  RunResult r = RunTrawlex({"--areas=" + config, "/SF" + a.script, "/RI" + out, "/NP"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(ReadWholeFile(out), "0\tRU.LINUX\r\n2\tRU.LINUX\r\n1\tFIDO.SOFT\r\n");
  EXPECT_NE(r.out.find("2 area(s) searched\n2 area(s) without a base yet skipped\n"
                       "1 area(s) of other formats skipped\n"),
            std::string::npos)
      << r.out;
}

TEST(AreaRunTest, MasksSelectAndExcludeAreas) {
  Areas a = MakeAreas();
  const std::string none = "trawlex: no area of " + a.list + " matches the --area masks\n";
  struct Case {
    std::vector<std::string> masks;
    std::string results;
    int exit_code;
    std::string err = "";
  } cases[] = {
      {{"--area=ru.*"}, "0\tRU.LINUX\r\n2\tRU.LINUX\r\n", 1},
      {{"--area=!RU.LINUX", "--area=!BAD*"}, "1\tFIDO.SOFT\r\n", 1},
      {{"--area=*.?INUX", "--area=FIDO.*"}, "0\tRU.LINUX\r\n2\tRU.LINUX\r\n1\tFIDO.SOFT\r\n", 1},
      {{"--area=BAD.AREA"},
       "",
       4,
       "trawlex: area BAD.AREA: " + a.bad_path + " isn't a JAM base !; area skipped\n"},
      // An area without a base yet is selected: nothing to search, no mistake in the masks.
      {{"--area=NEW.AREA"}, "", 0},
      // Masks that select nothing are a mistake, not a run that found nothing; the result
      // is never opened.
      {{"--area=NOTHING"}, "", 2, none},
      {{"--area=RU.LINUX", "--area=!RU.*"}, "", 2, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.masks.front());
    const std::string out = a.Path("found.idx");
    std::vector<std::string> args = {"--areas=" + a.list, "/SF" + a.script, "/RI" + out, "/NA",
                                     "/NM"};
    args.insert(args.end(), c.masks.begin(), c.masks.end());
    RunResult r = RunTrawlex(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.err, c.err);
    if (c.exit_code == 2) {
      EXPECT_FALSE(FileExists(out));
    } else {
      EXPECT_EQ(ReadWholeFile(out), c.results);
    }
    unlink(out.c_str());
  }
}

TEST(AreaRunTest, RangeOptionsApplyWithinEachAreaAndMaxToTheRun) {
  Areas a = MakeAreas(false);
  // "a" occurs in Vera, Oskar and Ilya, so the options alone decide which records are found.
  WriteWholeFile(a.script, "FROM(\"a\")\r\n");  // every sender
  // /MSG counts anew in each area, while /MAX counts over the run: with /MAX4 the first area gives
  // 3 and the second only 1. /BACK reverses the records within an area but not the order of the
  // areas. /START counts from 1, so /START2 begins at record 1.
  struct Case {
    std::vector<std::string> options;
    std::string results;
  } cases[] = {
      {{"/MSG1"}, "0\tRU.LINUX\r\n0\tFIDO.SOFT\r\n"},
      {{"/BACK", "/MSG2"}, "2\tRU.LINUX\r\n1\tRU.LINUX\r\n1\tFIDO.SOFT\r\n0\tFIDO.SOFT\r\n"},
      {{"/START2", "/MSG1"}, "1\tRU.LINUX\r\n1\tFIDO.SOFT\r\n"},
      {{"/MAX4"}, "0\tRU.LINUX\r\n1\tRU.LINUX\r\n2\tRU.LINUX\r\n0\tFIDO.SOFT\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front());
    const std::string out = a.Path("found.idx");
    std::vector<std::string> args = {"--areas=" + a.list, "/SF" + a.script, "/RI" + out, "/NA",
                                     "/NM"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(RunTrawlex(args).exit_code, 1);
    EXPECT_EQ(ReadWholeFile(out), c.results);
  }
}

TEST(AreaRunTest, AListOfTaggedEntriesVisitsEachInItsArea) {
  Areas a = MakeAreas();
  const std::string list = a.Path("found.lst");
  // The entries name areas in another order than the area list, one in another case, one unknown,
  // one unreadable and named twice, and the last without a tag.
  WriteWholeFile(list,
                 "1\tFIDO.SOFT\r\n2\tru.linux\r\n0\tNO.SUCH\r\n0\tBAD.AREA\r\n"
                 "1\tBAD.AREA\r\n0\tRU.LINUX\r\n1\r\n");
  const std::string out = a.Path("again.idx");
  RunResult r =
      RunTrawlex({"--areas=" + a.list, "/SF" + a.script, "/RI" + out, "/IF" + list, "/NP"});
  EXPECT_EQ(r.exit_code, 4);
  // Results follow the entries, not the area list, and carry the tag as the area list spells it,
  // RU.LINUX for "ru.linux".
  EXPECT_EQ(ReadWholeFile(out), "1\tFIDO.SOFT\r\n2\tRU.LINUX\r\n0\tRU.LINUX\r\n");
  // BAD.AREA has two entries but is reported once, and the messages come in the order of the
  // entries.
  EXPECT_EQ(r.err, "trawlex: " + list +
                       ": entry '0 NO.SUCH' names no area of the area list; skipped\n"
                       "trawlex: area BAD.AREA: " +
                       a.bad_path +
                       " isn't a JAM base !; area skipped\n"
                       "trawlex: " +
                       list + ": entry '1' names no area of the area list; skipped\n");
  // The same list still drives a run over one base: the tags are not read.
  const std::string single = a.Path("single.idx");
  RunResult one =
      RunTrawlex({"/BF" + a.linux_path, "/SF" + a.script, "/RI" + single, "/IF" + list, "/NM"});
  EXPECT_EQ(one.exit_code, 1);
  // Without tags the entries read 1, 2, 0, 0, 1, 0, 1. Record 1 is from Oskar and doesn't match,
  // and record 0 appears once although it is listed three times.
  EXPECT_EQ(ReadWholeFile(single), "2\r\n0\r\n");
}

TEST(AreaRunTest, ADestinationOntoAnAreaIsRefusedBeforeAnythingIsWritten) {
  Areas a = MakeAreas(false);
  // The bytes are kept from before the runs, so that a refusal that comes too late, after a write,
  // would show.
  const std::string soft_jhr = ReadWholeFile(a.soft_path + ".JHR");
  const std::string list_bytes = ReadWholeFile(a.list);
  struct Case {
    std::string result;
    std::string shown;
  } cases[] = {
      {"/RI" + a.soft_path + ".JHR", a.soft_path + ".JHR is a file of the base being searched"},
      {"/RJ" + a.soft_path, a.soft_path + ".JDT is a file of the base being searched"},
      {"/RF" + a.list, a.list + " is the list file of this run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // /NA permits overwriting, so the refusal must come from the check against the run's own files
    // and not from the result already existing. For /RJ the path has no extension, and the report
    // names the .JDT file.
    RunResult r = RunTrawlex({"--areas=" + a.list, "/SF" + a.script, c.result, "/NA"});
    EXPECT_EQ(r.exit_code, 5);
    // Both streams are joined because the test fixes only the text of the report, not where it is
    // printed.
    EXPECT_NE((r.out + r.err).find(c.shown), std::string::npos) << r.out << r.err;
    EXPECT_EQ(ReadWholeFile(a.soft_path + ".JHR"), soft_jhr);
    EXPECT_EQ(ReadWholeFile(a.list), list_bytes);
  }
}

// Both: one line says why before the usage text, also in silent mode (it goes with exit code 2);
// --area without --areas is a warning, and the one base is searched.
TEST(AreaRunTest, OneBaseOrAnAreaListNeverBoth) {
  Areas a = MakeAreas(false);
  const std::string out = a.Path("found.idx");
  const std::string why = "trawlex: /BF and --areas cannot be used together\n";
  for (const bool silent : {false, true}) {
    std::vector<std::string> args = {"--areas=" + a.list, "/BF" + a.linux_path, "/SF" + a.script,
                                     "/RI" + out};
    if (silent) args.push_back("/NM");
    RunResult r = RunTrawlex(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err.substr(0, why.size()), why);
    // The usage text follows, unless silent.
    EXPECT_EQ(r.err.find("Usage: trawlex"), silent ? std::string::npos : why.size()) << r.err;
    EXPECT_FALSE(FileExists(out));
  }
  const std::string warning = "trawlex: warning: --area is ignored without --areas\n";
  struct Case {
    std::vector<std::string> options;
    std::string err;
  } cases[] = {
      {{"--area=FIDO.*"}, warning},
      {{"--area=FIDO.*", "/NM"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"/BF" + a.linux_path, "/SF" + a.script, "/RI" + out, "/NA",
                                     "/NP"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = RunTrawlex(args);
    EXPECT_EQ(r.exit_code, 1) << testing::PrintToString(c.options);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.options);
    EXPECT_EQ(ReadWholeFile(out), "0\r\n2\r\n");
  }
}

TEST(AreaRunTest, CopiesOfEveryAreaGoIntoTheOneDestination) {
  Areas a = MakeAreas(false);
  const std::string dest = a.Path("results");
  RunResult r = RunTrawlex({"--areas=" + a.list, "/SF" + a.script, "/RJ" + dest, "/NM"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const ParsedBase copy = ReadFixtureBase(dest);
  EXPECT_TRUE(copy.ok());
  // The count must hold before messages[2] is read. That one is the match from FIDO.SOFT, placed
  // after the two from RU.LINUX, so the second area adds to the destination instead of replacing
  // it.
  ASSERT_EQ(copy.messages.size(), 3u);
  EXPECT_EQ(copy.messages[2].Subfield(6), "golded");
}

}  // namespace
