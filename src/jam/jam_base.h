// JamBase: the one open source base of a run together with its result output, which writes
// every found message as a line of an index file (/RI), a block of a text file (/RF) or a copy
// appended to a second JAM base (/RJ). The output is finished by the destructor, or by a halt
// hook when a halt or a run-time error ends the run first, so no result is lost.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jam/jam_reader.h"
#include "jam/jam_records.h"
#include "lib/buf_file.h"
#include "lib/short_str.h"

enum ResultMode : uint8_t { kResultIndex = 0, kResultText = 1, kResultJamBase = 2 };

class JamBase : public JamReader {
 public:
  JamBase() = default;
  ~JamBase() override;

  // A file the output must never write besides the source base (the /IF list); call before
  // OpenResult.
  void ProtectFile(const ShortStr& path);
  // Opens the output after Open. Stops the program before writing anything when the output
  // names a file being read (exit code 5), cannot be opened (its DOS-style code), is a
  // destination base locked by another program (33) or a file that is not a JAM base (4).
  void OpenResult(ResultMode mode, bool append, bool print_number, bool print_kludges,
                  bool print_header, const ShortStr& path);
  // Writes the current message (after SeekMsg, ReadMsg and ScanText) to the output.
  void WriteMsg(int32_t ordinal, const ShortStr& header_text);
  // Copies the current message's text from the source .JDT to dest at its position, as far
  // as the .JDT holds it; gives the number of bytes copied.
  int32_t CopyText(BufFile& dest);
  // What the destructor does first: flushes and closes the output; for a copy, writes the
  // destination base header back and releases its lock. Safe to call twice.
  void FinishResult();

 private:
  void OpenDestination(uint16_t mode_word, bool append, const ShortStr& path);
  std::unique_ptr<BufFile> OpenOutputFile(uint16_t mode_word, const ShortStr& name);
  void RefuseFilesBeingRead(const std::vector<ShortStr>& names);
  void LockDestination(const ShortStr& jhr_name);
  void CheckExistingDestination(bool append, const ShortStr& path, const ShortStr& jdx_name);
  void StartNewDestinationHeader();

  void WriteIndexLine();
  void WriteTextBlock(int32_t ordinal, const ShortStr& header_text);
  void WriteCopy(const ShortStr& header_text);

  bool print_number_ = true;
  bool print_kludges_ = true;
  bool print_header_ = true;
  ResultMode mode_ = kResultIndex;
  int32_t dest_index_count_ = 0;
  BaseHeader dest_header_{};
  std::unique_ptr<BufFile> result_;  // the index or text file, or the destination .JDT
  std::unique_ptr<BufFile> dest_jdx_, dest_jhr_;
  std::unique_ptr<BufFile> dest_lock_;  // holds the record lock on byte 0 of the .JHR
  bool appended_ = false;
  bool output_open_ = false;
  int halt_hook_ = 0;
  std::vector<ShortStr> protected_files_;
};
