/*
 * Spells each pattern as a regular expression, compiles all of them into one block-mode database
 * and marks the patterns a scan meets. A pattern's index in the vector given to Build is its id in
 * the database and its index in the answers, so that order links the two calls. Build has to
 * succeed before Scan can tell patterns apart: with no database, Scan answers 1 for every pattern,
 * which costs a needless exact search but loses no match. A build without the library takes the
 * second set of definitions, which behave like a failed Build.
 */
#include "jam/scan/first_stage_vectorscan.h"

#include <cstdio>

#if defined(TRAWLEX_HAVE_VECTORSCAN)
#include <hs/hs.h>
#endif

namespace {

// Every byte is written in hex, so one that is syntax inside a bracket, such as "]" or "-", stands
// for itself: "-" becomes \x2d.
void AppendByte(int b, std::string* out) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02x", b);
  *out += hex;
}

// Runs of neighbouring bytes become ranges: a place holding A, B, C and a gives [\x41-\x43\x61].
std::string BracketOf(const LinearPattern& pattern, int place) {
  std::string out = "[";
  for (int b = 0; b < 256; ++b) {
    if (!pattern.Holds(place, static_cast<uint8_t>(b))) continue;
    int e = b;
    while (e + 1 < 256 && pattern.Holds(place, static_cast<uint8_t>(e + 1))) ++e;
    AppendByte(b, &out);
    if (e > b) {
      out += '-';
      AppendByte(e, &out);
    }
    // Goes on after the run; the loop's own step moves to the byte behind it.
    b = e;
  }
  return out + "]";
}

}  // namespace

std::string VectorscanDatabase::ExpressionOf(const LinearPattern& pattern) {
  std::string out;
  for (int k = 0; k < pattern.length; ++k) out += BracketOf(pattern, k);
  return out;
}

#if defined(TRAWLEX_HAVE_VECTORSCAN)

// Either pointer may still be null when a Build stops halfway, so each is checked before it is
// freed.
struct VectorscanDatabase::Handles {
  hs_database_t* database = nullptr;
  hs_scratch_t* scratch = nullptr;
  ~Handles() {
    if (scratch != nullptr) hs_free_scratch(scratch);
    if (database != nullptr) hs_free_database(database);
  }
};

VectorscanDatabase::VectorscanDatabase() = default;
VectorscanDatabase::~VectorscanDatabase() = default;

bool VectorscanDatabase::Available() {
  // The library refuses to run on a processor without what it was built for (SSSE3 on x86).
  static const bool valid = hs_valid_platform() == HS_SUCCESS;
  return valid;
}

bool VectorscanDatabase::Build(const std::vector<const LinearPattern*>& patterns) {
  // The old database goes first, so a Build that fails leaves none behind and Scan cannot answer
  // from outdated patterns.
  handles_.reset();
  patterns_ = static_cast<unsigned>(patterns.size());
  std::vector<std::string> expressions;
  for (const LinearPattern* p : patterns) expressions.push_back(ExpressionOf(*p));
  std::vector<const char*> texts;
  std::vector<unsigned> flags, ids;
  for (size_t k = 0; k < expressions.size(); ++k) {
    texts.push_back(expressions[k].c_str());
    // One report per pattern is enough, since the answer is only yes or no.
    flags.push_back(HS_FLAG_SINGLEMATCH);
    ids.push_back(static_cast<unsigned>(k));
  }
  auto handles = std::make_unique<Handles>();
  hs_compile_error_t* error = nullptr;
  if (hs_compile_multi(texts.data(), flags.data(), ids.data(), static_cast<unsigned>(texts.size()),
                       HS_MODE_BLOCK, nullptr, &handles->database, &error) != HS_SUCCESS) {
    hs_free_compile_error(error);
    return false;
  }
  if (hs_alloc_scratch(handles->database, &handles->scratch) != HS_SUCCESS) return false;
  handles_ = std::move(handles);
  return true;
}

namespace {

struct ScanContext {
  std::vector<uint8_t>* answers;
  unsigned patterns;
  unsigned left;  // patterns not found yet
};

// Counts a pattern down only when its answer turns from 0 to 1. A nonzero return makes hs_scan
// stop.
int OnMatch(unsigned id, unsigned long long, unsigned long long, unsigned, void* context) {
  auto* c = static_cast<ScanContext*>(context);
  if ((*c->answers)[id] == 0) {
    (*c->answers)[id] = 1;
    --c->left;
  }
  return c->left == 0 ? 1 : 0;  // all found: the rest of the text tells nothing more
}

}  // namespace

void VectorscanDatabase::Scan(const uint8_t* text, int32_t n, std::vector<uint8_t>* answers) {
  if (!handles_) {
    answers->assign(answers->size(), 1);
    return;
  }
  // Gives hs_scan a valid address when the text is empty, whatever text points to.
  static const char kNothing = 0;
  ScanContext context{answers, patterns_, patterns_};
  const char* data = n > 0 ? reinterpret_cast<const char*>(text) : &kNothing;
  const hs_error_t result = hs_scan(handles_->database, data, static_cast<unsigned>(n), 0,
                                    handles_->scratch, OnMatch, &context);
  // HS_SCAN_TERMINATED is the stop OnMatch asked for. After any other error the scan may have
  // missed a match, so every pattern is answered 1.
  if (result != HS_SUCCESS && result != HS_SCAN_TERMINATED) answers->assign(answers->size(), 1);
}

#else

struct VectorscanDatabase::Handles {};

VectorscanDatabase::VectorscanDatabase() = default;
VectorscanDatabase::~VectorscanDatabase() = default;

bool VectorscanDatabase::Available() {
  return false;
}

bool VectorscanDatabase::Build(const std::vector<const LinearPattern*>& patterns) {
  patterns_ = static_cast<unsigned>(patterns.size());
  return false;
}

void VectorscanDatabase::Scan(const uint8_t*, int32_t, std::vector<uint8_t>* answers) {
  answers->assign(answers->size(), 1);
}

#endif
