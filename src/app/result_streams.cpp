// Destinations on standard output.
#include "app/result_streams.h"

#include "app/long_options.h"

// Only a lone dash counts: an empty value or "-x" gives false.
bool NamesStandardOutput(const std::string& value) {
  return value == "-";
}

bool ResultsOnStandardOutput() {
  return LongOptionPresent("--json") && NamesStandardOutput(LongOptionValue("--json"));
}
