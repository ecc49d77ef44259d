// The base reader under arbitrary base files, with every writer behind it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_entries.h"
#include "fuzz/fuzz_support.h"
#include "support/jam_builder.h"

void FuzzBase(const uint8_t* data, size_t size) {
  if (size < 4) return;
  const size_t jdx_len = std::min<size_t>(data[0] | data[1] << 8, size - 4);
  const size_t jdt_len = std::min<size_t>(data[2] | data[3] << 8, size - 4 - jdx_len);
  const uint8_t* at = data + 4;
  const std::string source = FuzzDir() + "/source";
  WriteFuzzFile(source + ".JDX", at, jdx_len);
  WriteFuzzFile(source + ".JDT", at + jdx_len, jdt_len);
  WriteFuzzFile(source + ".JHR", at + jdx_len + jdt_len, size - 4 - jdx_len - jdt_len);

  static SearchScript script;
  static const bool compiled = CompileFuzzScript(kFuzzScript, &script);
  if (!compiled) std::abort();
  JamReader base;
  if (!base.Open(source, 4096).ok()) return;
  const std::vector<FoundMessage> found = FindAll(base, script);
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
