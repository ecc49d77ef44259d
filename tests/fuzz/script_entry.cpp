// The script compiler and the evaluation under arbitrary scripts.
#include <string>

#include "fuzz/fuzz_entries.h"
#include "fuzz/fuzz_support.h"
#include "jam/base/jam_reader.h"
#include "support/jam_builder.h"

namespace {
// A few messages of the kinds the criteria tell apart: quotes, kludges, Cyrillic, a deleted one.
const std::string& FixedBase() {
  static const std::string base = [] {
    JamBuilder b;
    for (int i = 0; i < 4; ++i) {
      FixtureMessage m;
      m.from = i % 2 ? "Ivan Petrov" : "Sysop";
      m.to = "All";
      m.subject = "topic \x8f\xe0\xa8\xa2\xa5\xe2 " + std::to_string(i);
      m.text = "Hello,\r AB> quoted " + std::to_string(i) +
               "\r\x01PID: x\rtext\r * Origin: here (2:5020/1)\r";
      m.date_written = 857545689u + static_cast<uint32_t>(i) * 86400u;
      m.msgid = "2:5020/1 " + std::to_string(i);
      m.kludges = {"CHRS: CP866 2"};
      if (i == 3) m.attribute = 0x80000000u;
      b.Add(m);
    }
    return b.Write(FuzzDir() + "/fixed");
  }();
  return base;
}
}  // namespace

void FuzzScript(const uint8_t* data, size_t size) {
  SearchScript script;
  if (!CompileFuzzScript(std::string(reinterpret_cast<const char*>(data), size), &script)) return;
  JamReader base;
  if (!base.Open(FixedBase(), 4096).ok()) std::abort();
  (void)FindAll(base, script);
}
