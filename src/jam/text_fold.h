// Folding of body text through SearchCaseTable, many bytes at a time. The scan folds every
// byte of every text it reads, so this is on its hottest path.
#pragma once

#include <cstdint>

// Writes the folded form (table[b] for each byte b) of the n bytes at from to out.
class TextFolder {
 public:
  // table: 256 entries, SearchCaseTable as it stands; it must not change while the folder
  // is in use.
  explicit TextFolder(const uint8_t* table);
  void Fold(const uint8_t* from, int n, uint8_t* out) const;
  // The table is the usual one (code page 866 upper case and the five look-alike letters),
  // which is folded sixteen bytes at a time.
  bool Vectorised() const { return vectorised_; }

 private:
  const uint8_t* table_;
  bool vectorised_ = false;
};
