// *.MSG files for tests, assembled byte by byte; and a structural checker of area directories.
#include "support/msg_builder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "support/jam_writer.h"
#include "support/temp_dir.h"

namespace {

// Writes and reads back directories of numbered message files. StoredMessageBytes lays out a fixed
// 190-byte header followed by the text, and WriteStoredMessage puts the result on disk.
// ReadFixtureMsgDir goes the other way: it picks files by name, orders them by number, and
// collects departures from the layout as problems instead of stopping at the first.
constexpr size_t kHeaderSize = 190;

// Cuts the text to size - 1 bytes before padding, so at least one NUL always ends the field.
std::string Field(const std::string& text, size_t size) {
  std::string f = text.substr(0, size - 1);
  f.resize(size, '\0');
  return f;
}

uint16_t Get16(const std::string& in, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(in[at]) | static_cast<uint8_t>(in[at + 1])
                                                                  << 8);
}

// The number of a message file name, or 0.
int NumberOf(const std::string& name) {
  // The first dot must be followed by exactly three characters, so "12.msg" passes while
  // "12.msg.bak" and ".msg" do not.
  const size_t dot = name.find('.');
  if (dot == 0 || dot == std::string::npos || name.size() != dot + 4) return 0;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // No leading zero means each number has one spelling apart from the case of the extension. At
  // most nine digits keeps stoi within an int: 999999999 is the largest.
  if (ext != "msg" || name[0] == '0' || dot > 9) return 0;
  for (size_t i = 0; i < dot; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
  return std::stoi(name.substr(0, dot));
}

}  // namespace

std::string StoredMessageBytes(const MsgFixtureMessage& m) {
  // The text fields fill 36 + 36 + 72 + 20 = 164 bytes. Six words bring that to 176, the four in
  // words to 184, and the last three to 190, which puts attr at 186, where the reader looks for
  // it.
  std::string b = Field(m.from, 36) + Field(m.to, 36) + Field(m.subject, 72) + Field(m.date, 20);
  for (uint16_t v : {m.times_read, m.dest_node, m.orig_node, m.cost, m.orig_net, m.dest_net})
    b += LE16(v);
  for (uint16_t v : m.words) b += LE16(v);
  b += LE16(m.reply) + LE16(m.attr) + LE16(m.next_reply);
  b += m.text;
  if (!m.no_nul) b.push_back('\0');
  return b;
}

void WriteStoredMessage(const std::string& dir, const std::string& name,
                        const MsgFixtureMessage& m) {
  if (!WriteWholeFile(dir + "/" + name, StoredMessageBytes(m))) std::abort();
}

ParsedMsgDir ReadFixtureMsgDir(const std::string& dir) {
  ParsedMsgDir out;
  std::map<int, std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const int n = NumberOf(e->d_name);
      if (n == 0) continue;
      // emplace keeps the name met first, so of "5.msg" and "5.MSG" one is read and the other only
      // reported.
      if (!names.emplace(n, e->d_name).second) {
        out.problems.push_back("message " + std::to_string(n) + " has two files");
      }
    }
    closedir(d);
  } else {
    out.problems.push_back(dir + " is no directory");
  }
  for (const auto& [number, name] : names) {
    const std::string where = name + ": ";
    struct stat st;
    if (stat((dir + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      out.problems.push_back(where + "not a regular file");
      continue;
    }
    const std::string bytes = ReadWholeFile(dir + "/" + name);
    // The fixed offsets below need a whole header, so a shorter file is reported and left out of
    // messages.
    if (bytes.size() < kHeaderSize) {
      out.problems.push_back(where + "shorter than a header");
      continue;
    }
    ParsedStoredMessage m;
    m.number = number;
    m.name = name;
    const struct {
      std::string* to;
      size_t at, size;
    } fields[] = {{&m.from, 0, 36}, {&m.to, 36, 36}, {&m.subject, 72, 72}, {&m.date, 144, 20}};
    // A field without a NUL is reported but still kept at its full width, since substr takes
    // everything when find gives npos.
    for (const auto& f : fields) {
      const std::string raw = bytes.substr(f.at, f.size);
      if (raw.find('\0') == std::string::npos)
        out.problems.push_back(where + "a field lacks its NUL");
      *f.to = raw.substr(0, raw.find('\0'));
    }
    m.attr = Get16(bytes, 186);
    m.text = bytes.substr(kHeaderSize);
    // The text ends at its first NUL, or at the end of the file when there is none, as a message
    // written with no_nul has it.
    m.text = m.text.substr(0, m.text.find('\0'));
    out.messages.push_back(m);
  }
  return out;
}
