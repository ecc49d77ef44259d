// Temporary folders made with mkdtemp and removed at the end of the test program.
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Hands out new temporary folders, remembers them in one registry for the process and deletes them
// when that registry is destroyed at exit. The file helpers read and write whole files in binary
// mode, so line ends stay as they are.
class TempDirRegistry {
 public:
  ~TempDirRegistry() {
    // A death-test child exits through std::exit as well; the folders belong to the parent.
    if (getpid() != owner_) return;
    for (const std::string& dir : dirs_) {
      // The overload with an error code reports failures without throwing, which would end the
      // program inside a destructor.
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  }
  void Add(const std::string& dir) { dirs_.push_back(dir); }

 private:
  // Read when the registry is built, at the first TempDir call; a child forked later inherits this
  // number but has another pid.
  pid_t owner_ = getpid();
  std::vector<std::string> dirs_;
};

TempDirRegistry& Registry() {
  static TempDirRegistry registry;
  return registry;
}

}  // namespace

std::string TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
  while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
  pattern += "/trawlex-test-XXXXXX";
  // mkdtemp replaces the six X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) std::abort();
  std::string dir(buf.data());
  Registry().Add(dir);
  return dir;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}
