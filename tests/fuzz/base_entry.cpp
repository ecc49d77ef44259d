// The base readers under arbitrary base files, with every writer behind them: the bytes are
// read as a JAM base, as a Squish area and as a *.MSG directory, each opened as the program
// opens a base of its format and scanned as the program scans it.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/scan/open_base.h"
#include "fuzz/fuzz_entries.h"
#include "fuzz/fuzz_support.h"
#include "support/jam_builder.h"

namespace {

void ScanAndWrite(AreaFormat format, const std::string& path, const SearchScript& script) {
  MessageBaseOptions options;
  options.buffer_size = 4096;
  std::unique_ptr<MessageBase> base;
  if (!OpenMessageBase(format, path, options, &base).ok()) return;
  const std::vector<FoundMessage> found = FindAll(*base, script);
  WriteAllFound(found, kResultIndex, FuzzDir() + "/found.idx");
  WriteAllFound(found, kResultText, FuzzDir() + "/found.txt");
  const std::string copy = FuzzDir() + "/copy";
  WriteAllFound(found, kResultJamBase, copy);
  const ParsedBase parsed = ReadFixtureBase(copy);
  for (const std::string& p : parsed.problems) fprintf(stderr, "copy: %s\n", p.c_str());
  if (!parsed.ok() || parsed.messages.size() != found.size()) std::abort();
  for (size_t i = 0; i < found.size(); ++i) {
    if (parsed.messages[i].text != kFuzzSelected + found[i].text) std::abort();
  }
}

}  // namespace

void FuzzBase(const uint8_t* data, size_t size) {
  if (size < 4) return;
  // Three pieces: the .JDX, .JDT and .JHR of a JAM base; the .SQI and (the last two) the .SQD
  // of a Squish area; three message files.
  const size_t first = std::min<size_t>(data[0] | data[1] << 8, size - 4);
  const size_t second = std::min<size_t>(data[2] | data[3] << 8, size - 4 - first);
  const uint8_t* at = data + 4;
  const size_t third = size - 4 - first - second;

  static SearchScript script;
  static const bool compiled = CompileFuzzScript(kFuzzScript, &script);
  if (!compiled) std::abort();

  const std::string source = FuzzDir() + "/source";
  WriteFuzzFile(source + ".JDX", at, first);
  WriteFuzzFile(source + ".JDT", at + first, second);
  WriteFuzzFile(source + ".JHR", at + first + second, third);
  ScanAndWrite(AreaFormat::kJam, source, script);

  const std::string area = FuzzDir() + "/area";
  WriteFuzzFile(area + ".SQI", at, first);
  WriteFuzzFile(area + ".SQD", at + first, second + third);
  ScanAndWrite(AreaFormat::kSquish, area, script);

  const std::string dir = FuzzDir() + "/msgarea";
  mkdir(dir.c_str(), 0700);
  WriteFuzzFile(dir + "/1.msg", at, first);
  WriteFuzzFile(dir + "/2.MSG", at + first, second);
  WriteFuzzFile(dir + "/3.msg", at + first + second, third);
  ScanAndWrite(AreaFormat::kMsg, dir, script);
}
