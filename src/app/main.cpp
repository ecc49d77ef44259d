// Entry point of trawlex; the run itself is TrawlexMain.
#include <string>
#include <vector>

#include "app/program.h"

int main(int argc, char** argv) {
  TrawlexMain(std::vector<std::string>(argv + 1, argv + argc));
}
