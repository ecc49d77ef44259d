// The result writers: every found message goes out as a line of an index file (/RI), a block
// of a text file (/RF), a copy appended to a second JAM base (/RJ) or a JSON Lines event
// (--json). A writer works from
// the FoundMessage the scan took; it knows nothing of the source reader.
//
// A write failure is kept as the writer's status (the first one counts) and ends nothing by
// itself: the caller checks status() after each message and finishes the output.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jam/base/found_message.h"
#include "jam/base/message_base.h"
#include "lib/buf_file.h"
#include "lib/short_str.h"
#include "lib/status.h"
#include "script/charset_tables.h"

enum ResultMode : uint8_t {
  kResultIndex = 0,
  kResultText = 1,
  kResultJamBase = 2,
  kResultJson = 3,
};

struct ResultOptions {
  ResultMode mode = kResultIndex;
  std::string path;  // "-" is standard output for the JSON form
  bool append = true;
  bool print_number = true;   // the "Msg  :" line of the text form
  bool print_kludges = true;  // kludge lines of the text form; the selection line of a copy
  bool print_header = true;   // the header block of the text form
  // The top line of a text block, or the selection line put before a copied text.
  ShortStr header_text;
  // How long the open of a destination base waits for its lock held by another program
  // before it gives up (kLocked); the batches written later wait as long as it takes.
  int lock_wait_ms = 3000;
  // The text form recoded into this charset, its lines ended by LF; nullptr: the bytes as
  // they are, lines ended by CR LF. The other forms ignore it.
  const Charset* user_charset = nullptr;
  // The JSON form: the canonical charset of messages that declare none.
  std::string message_charset = "CP866";
  // Called with the .JHR's name once for each batch that finds the lock held (the writer
  // prints nothing itself).
  std::function<void(const std::string&)> lock_waiting;
  // The extensions of a destination base that has no file yet are lower case (as the
  // source's); the files of one that has take the case of those.
  bool lower_case_names = false;
};

// What a result must never write: the open files of the source base (by descriptor), the
// files of the bases of an area list (by identity, sorted: they are not all open at once),
// other files the run reads (the /IF list, the area list) by name, and the script, by name
// or (read from standard input) by descriptor.
struct ProtectedFiles {
  std::vector<int> source_descriptors;
  std::vector<FileIdentity> source_files;
  // *.MSG areas being read: no result is written under a message's name in them.
  std::vector<std::string> message_dirs;
  std::vector<std::string> read_files;
  std::string script_file;
  int script_descriptor = -1;
};

// The area a run is searching (one base of /BF, or one of an area list).
struct AreaInfo {
  std::string tag;        // empty for the base of /BF
  std::string base_path;  // as given, without extension
  BaseFormat format = BaseFormat::kJam;
  int32_t messages = 0;  // positions of the base (records of a JAM or Squish index)
  // The range a run with --new scans in it: its records after the first `mark` (all of them
  // when the base was purged or renumbered since that mark was kept: rescanned). step 0: the
  // run keeps no marks.
  struct NewRange {
    int32_t start = 0, step = 0, count = 0, mark = 0;
    bool rescanned = false;
  } new_range;
};

// What a scan of one area did.
struct AreaCounts {
  int64_t visited = 0;  // positions visited
  int64_t read = 0;     // messages read (not deleted)
  int64_t found = 0;
  double seconds = 0;
};

// Makes, on another thread and ahead of the writing, what a writer writes of a match that does
// not depend on where the match falls in the scan: all but the running number, the area's
// lines and the counts, which the writer adds in scan order. Each thread has its own.
class MatchFormatter {
 public:
  virtual ~MatchFormatter() = default;
  // Appends those bytes of m to *out. May throw std::bad_alloc (*out then holds its bytes
  // before the call or more).
  virtual void Format(const FoundMessage& m, std::string* out) = 0;
};

class ResultWriter {
 public:
  virtual ~ResultWriter() = default;
  // Before the first and after the last message of each area searched; the forms that do
  // not mark areas ignore them.
  virtual void BeginArea(const AreaInfo& /*area*/) {}
  virtual void EndArea(const AreaInfo& /*area*/, const AreaCounts& /*counts*/) {}
  // Writes m; ordinal is the running number of the "Msg  :" line.
  virtual void Write(const FoundMessage& m, int32_t ordinal) = 0;
  // After the last area, or when the run halts: the exit code the run ends with. The JSON
  // form writes its summary (once); the others ignore it.
  virtual void EndRun(int /*exit_code*/) {}
  virtual const Status& status() const = 0;
  // Whether Write needs more of a message than its index record number (the index form
  // does not): the scan then takes no more of a match than that.
  virtual bool NeedsWholeMessages() const { return true; }
  // Whether matches are formatted ahead for this writer (MakeFormatter gives a formatter).
  virtual bool FormatsAhead() const { return false; }
  // A formatter for another thread; it shares nothing it changes with the writer.
  virtual std::unique_ptr<MatchFormatter> MakeFormatter() const { return nullptr; }
  // Writes m as Write does, with ready the bytes a formatter of this writer made of it.
  virtual void WriteFormatted(const FoundMessage& m, int32_t ordinal, std::string_view ready) {
    (void)ready;
    Write(m, ordinal);
  }
  // Whether writing a match formatted ahead needs more of it than the numbers of its header
  // and index record (its texts, names, kludges and subfields).
  virtual bool NeedsMessageOnceFormatted() const { return NeedsWholeMessages() && !FormatsAhead(); }
  // Flushes and closes; for a copy, writes the destination base header back and releases
  // its lock. Safe to call twice; gives the first failure of the whole output.
  virtual Status Finish() = 0;
};

// Opens the output. Refuses it before anything is written when it names a protected file
// (Failure::kFileBeingRead / kListFileOfRun / kScriptOfRun, code 5), cannot be opened
// (kCantWrite, its DOS-style code), is a destination base locked by another program (kLocked,
// 33), a file that is not a JAM base (kNotJamBase, 4: also a destination on a FIFO, a device
// or standard output) or a base whose index points past its headers (kDamagedBase, 4). A
// result path "-" (kStandardStreamPath) is standard output.
Status OpenResultWriter(const ResultOptions& options, const ProtectedFiles& protect,
                        std::unique_ptr<ResultWriter>* out);

// Implementations, opened by OpenResultWriter after the checks.
std::unique_ptr<ResultWriter> MakeLineWriter(const ResultOptions& options,
                                             std::unique_ptr<class BufFile> file);
Status OpenCopyWriter(const ResultOptions& options, const ProtectedFiles& protect,
                      std::unique_ptr<ResultWriter>* out);
std::unique_ptr<ResultWriter> MakeJsonWriter(const ResultOptions& options,
                                             std::unique_ptr<class BufFile> file);
// The refusal of a result name that is a protected file (Ok when it is none); "-" is checked
// as the file open as standard output.
Status RefuseProtected(const std::string& name, const ProtectedFiles& protect);
// Opens a result file ("-": standard output, written in order and never closed); a failure
// is Failure::kCantWrite with the name.
Status OpenOutputFile(const std::string& name, bool append, std::unique_ptr<BufFile>* out);
// Whether a second result file of the run (the JSON lines beside another destination) can be
// written, checked before the first is opened, so that a second one that fails never leaves
// the first emptied by /NA: protected files and a file the primary output writes (Failure::
// kResultOfRun, code 5: its path, or any file of a destination base in either case, also
// one not made yet or spelled differently; a character device excepted) are refused, and
// the file is opened (made when missing) without being cut.
Status CheckSecondResultFile(const std::string& name, const ResultOptions& primary,
                             const ProtectedFiles& protect);
