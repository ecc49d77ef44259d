// Shared helpers of the fuzz entries.
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "app/scan/scan_entry.h"
#include "jam/base/stored_text.h"
#include "script/script_evaluation.h"

const std::string& FuzzDir() {
  // The initializer runs on the first call only, so all helpers of the process share one folder.
  static const std::string dir = [] {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/trawlex-fuzz-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    return std::string(name);
  }();
  return dir;
}

void WriteFuzzFile(const std::string& path, const void* data, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // A short write aborts like a failed one, since a cut file would no longer be the input under
  // test. With size 0 nothing is written and data is not touched; the file is left empty.
  if (fd < 0 || (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size))) std::abort();
  close(fd);
}

bool CompileFuzzScript(const std::string& text, SearchScript* script) {
  const std::string path = FuzzDir() + "/script";
  // The same file is overwritten by each call, as the compiler reads its script through a
  // TextReader.
  WriteFuzzFile(path, text.data(), text.size());
  Status opened;
  std::unique_ptr<TextReader> file = TextReader::Open(ShortStr(path), &opened);
  if (!file) std::abort();
  // Only a script that does not load gives false; trouble with the file itself has aborted above.
  return script->Load(*file).ok();
}

std::vector<FoundMessage> FindAll(MessageBase& base, const SearchScript& script) {
  ScriptEvaluation evaluation(script.Criteria());
  std::vector<FoundMessage> found;
  std::string place;
  // Fuzz inputs are small: no match is too long to be held.
  const StoredText long_text(&base);
  for (int32_t position = 1; position <= base.MessageCount() && position <= 256; ++position) {
    FoundMessage m;
    // The message is new for each position, so a match can be moved into the list without anything
    // of it reaching the next.
    const EntryOutcome outcome =
        EvaluateEntryHere(base, evaluation, position, 80, &m, &place, &long_text);
    if (outcome.kind == EntryOutcome::kMatch) found.push_back(std::move(m));
  }
  return found;
}

void WriteAllFound(const std::vector<FoundMessage>& found, ResultMode mode,
                   const std::string& path) {
  ResultOptions options;
  options.mode = mode;
  options.path = path;
  options.append = false;
  options.header_text = ShortStr(kFuzzSelected);
  std::unique_ptr<ResultWriter> writer;
  if (!OpenResultWriter(options, ProtectedFiles{}, &writer).ok()) std::abort();
  int32_t ordinal = 0;
  // Ordinals start at 1 and follow the order of found.
  for (const FoundMessage& m : found) writer->Write(m, ++ordinal);
  if (!writer->Finish().ok()) std::abort();
}
