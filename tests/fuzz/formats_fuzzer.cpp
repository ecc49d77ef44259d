// libFuzzer target: the Squish and *.MSG readers and the writers.
#include "fuzz/formats_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFormats(data, size);
  return 0;
}
