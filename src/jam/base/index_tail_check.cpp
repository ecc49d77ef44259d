// The check of an existing destination's index tail.
#include "jam/base/index_tail_check.h"

#include <cstdint>

#include "jam/base/jam_records.h"
#include "lib/buf_file.h"

namespace {
constexpr int kDamagedCode = 4;
// Records read at most: past a long run of empty slots the base is taken as it is.
constexpr int64_t kMaxRecordsRead = 65536;

// The record number counts from 0, as the loop does.
Status Damaged(const std::string& path, int64_t record, const char* what) {
  return Status(Failure::kDamagedBase, kDamagedCode,
                path + " is damaged: index record " + std::to_string(record) + " " + what);
}
}  // namespace

Status CheckIndexTail(BufFile& jhr, BufFile& jdx, const std::string& path) {
  const int64_t records = jdx.Size() / kIndexRecordSize;
  // With 100000 records the loop reads from 99999 down to 34464 at the lowest, which is 65536
  // records.
  for (int64_t r = records - 1; r >= 0 && records - r <= kMaxRecordsRead; --r) {
    uint8_t raw[kIndexRecordSize];
    jdx.Seek(r * kIndexRecordSize);
    if (jdx.Read(raw, kIndexRecordSize) != kIndexRecordSize) return jdx.status();
    IndexRecord record{};
    DecodeIndexRecord(raw, &record);
    if (record.HdrOffset == kNoHeader) continue;
    // Widened to 64 bits first, as an offset near 4 GiB would wrap in 32 and seem to fit.
    if (int64_t{record.HdrOffset} + kMsgHeaderSize > jhr.Size()) {
      return Damaged(path, r, "points past the headers");
    }
    uint8_t signature[4] = {};
    jhr.Seek(record.HdrOffset);
    const bool read = jhr.Read(signature, 4) == 4;
    // A failed read is reported as itself before the signature is judged, so that it does not pass
    // for damage.
    if (!jhr.ok()) return jhr.status();
    // The base header begins with the signature too, so an offset of 0 would pass without the size
    // test.
    if (!read || record.HdrOffset < kBaseHeaderSize || !HasJamSignature(signature)) {
      return Damaged(path, r, "points at no header");
    }
    return Status::Ok();
  }
  return jdx.status();
}
