// libFuzzer target: the base reader and the writers.
#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBase(data, size);
  return 0;
}
