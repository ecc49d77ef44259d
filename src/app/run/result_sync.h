// The results made durable before --new moves its marks: a mark must never stand past a
// result that a crash or a power cut could still take away (written, but only in the cache).
#pragma once

#include <string>
#include <vector>

#include "lib/status.h"

// Syncs each of names that is a plain file ("-": standard output, when that is one) and the
// folders they are in; names that do not exist, pipes and devices are passed over. A sync
// that fails is the run-time error of that file.
Status SyncResultFiles(const std::vector<std::string>& names);
