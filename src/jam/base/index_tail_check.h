// Whether an existing base may be appended to: the last message its index points at must
// have a whole header where the index says. A damaged tail (a writer that died or ran out of
// room between its index and its headers) would otherwise get new headers written over the
// places the old records point at.
#pragma once

#include <string>

#include "lib/status.h"

class BufFile;

// Reads the index records of jdx from the end backwards up to the first that points at a
// header (records of empty slots are passed over; at most a bounded number are read).
// Failure::kDamagedBase (code 4) for the first bad one on the way, naming path; Ok otherwise.
Status CheckIndexTail(BufFile& jhr, BufFile& jdx, const std::string& path);
