// libFuzzer target: the script compiler and evaluation.
#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzScript(data, size);
  return 0;
}
