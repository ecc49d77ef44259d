// The readers of the other formats under arbitrary area files, with every writer behind them.
#include "fuzz/formats_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "msgdir/msg_dir_reader.h"
#include "script/charset_tables.h"
#include "script/script_evaluation.h"
#include "squish/squish_reader.h"
#include "support/jam_builder.h"

namespace {
// Matches the three number bits of a record: kind & 7 gives 0 to 7, so clearing this many names
// reaches every file an earlier input could have left.
constexpr int kMaxFiles = 8;

// k counts from zero and the name from one: k = 0 gives 1.msg, k = 7 with upper gives 8.MSG.
std::string FileName(int k, bool upper) {
  return std::to_string(k + 1) + (upper ? ".MSG" : ".msg");
}

// The area of the input; its path, or empty when the input is too short.
std::string WriteArea(bool msg_dir, const uint8_t* at, size_t size) {
  if (!msg_dir) {
    if (size < 2) return std::string();
    // The stored length is cut to the bytes that follow it, so any two bytes are valid: with size
    // 10 and a length of 0xFFFF the .SQI gets 8 bytes and the .SQD none.
    const size_t sqi_len = std::min<size_t>(at[0] | at[1] << 8, size - 2);
    const std::string base = FuzzDir() + "/area";
    WriteFuzzFile(base + ".SQI", at + 2, sqi_len);
    WriteFuzzFile(base + ".SQD", at + 2 + sqi_len, size - 2 - sqi_len);
    return base;
  }
  const std::string dir = FuzzDir() + "/msgarea";
  mkdir(dir.c_str(), 0700);
  for (int k = 0; k < kMaxFiles; ++k) {
    // The folder is the same for every input of the process. A file left by the one before would
    // make the result depend on the order of inputs, and a crash could not be repeated from its
    // input alone.
    for (bool upper : {false, true}) unlink((dir + "/" + FileName(k, upper)).c_str());
  }
  size_t p = 0;
  // One or two bytes left at the end cannot hold a record head and are ignored.
  while (p + 3 <= size) {
    const uint8_t kind = at[p];
    // Cut to what is left after the head, so p never passes size. A later record with the same
    // number and case replaces the file of the earlier one.
    const size_t len = std::min<size_t>(at[p + 1] | at[p + 2] << 8, size - p - 3);
    WriteFuzzFile(dir + "/" + FileName(kind & 7, (kind & 8) != 0), at + p + 3, len);
    p += 3 + len;
  }
  return dir;
}

}  // namespace

void FuzzFormats(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const bool msg_dir = (data[0] & 1) != 0;
  const std::string path = WriteArea(msg_dir, data + 1, size - 1);
  if (path.empty()) return;

  static SearchScript script;
  static const bool compiled = CompileFuzzScript(kFuzzScript, &script);
  if (!compiled) std::abort();
  std::unique_ptr<LoadedMessageBase> base;
  if (msg_dir) {
    base = std::make_unique<MsgDirReader>();
  } else {
    base = std::make_unique<SquishReader>();
  }
  MessageBaseOptions options;
  options.buffer_size = 512;
  if ((data[0] & 2) != 0) options.message_charsets = FindCharset("CP866");
  // A refused area is an ordinary outcome for arbitrary bytes; aborts are kept for broken rules.
  if (!base->Open(path, options).ok()) return;

  ScriptEvaluation evaluation(script.Criteria());
  std::vector<FoundMessage> found;
  // Positions count from 1. The cap of 256 bounds the time one input can take, whatever count its
  // files claim.
  for (int32_t n = 1; n <= base->MessageCount() && n <= 256; ++n) {
    if (!base->Seek(n) || !base->ReadHeader()) continue;
    // Every third message is scanned with 5 instead of 80, so one input exercises both values.
    base->ScanText(n % 3 == 0 ? 5 : 80);
    // What the first stage is given is the text the scan reads.
    std::string room;
    if (base->RawText(&room) != std::string_view(base->Form().text)) std::abort();
    int32_t missed = 0;
    if (evaluation.Evaluate(*base, &missed) != ScriptEvaluation::kYes) continue;
    found.emplace_back();
    base->TakeMessage(&found.back());
    // The index counts from zero while n counts from one: the message at n = 1 must carry index 0.
    // The length in the header must be that of the subfields actually taken.
    if (found.back().index != n - 1 ||
        found.back().header.SubfieldLen != found.back().subfields.size()) {
      std::abort();
    }
  }
  if (!base->FileStatus().ok()) std::abort();
  WriteAllFound(found, kResultIndex, FuzzDir() + "/formats.idx");
  WriteAllFound(found, kResultText, FuzzDir() + "/formats.txt");
  WriteAllFound(found, kResultJson, FuzzDir() + "/formats.json");
  const std::string copy = FuzzDir() + "/formats-copy";
  WriteAllFound(found, kResultJamBase, copy);
  const ParsedBase parsed = ReadFixtureBase(copy);
  for (const std::string& p : parsed.problems) fprintf(stderr, "copy: %s\n", p.c_str());
  if (!parsed.ok() || parsed.messages.size() != found.size()) std::abort();
  for (size_t i = 0; i < found.size(); ++i) {
    // The copy keeps the order of found, and each of its texts begins with the selection line that
    // WriteAllFound sets as the header text.
    if (parsed.messages[i].text != kFuzzSelected + found[i].text) std::abort();
  }
}
