// The collection error lines and the ShortStr collection, whose cells hold exact-length copies.
#include "lib/collections.h"

#include <cstring>
#include <string>

#include <cstdio>
#include <cstdlib>

// Stops the program on misuse of a collection and implements the ShortStr collection. Store writes
// each element as a length byte and its text, and CGet rebuilds the string from them. The methods
// check the index themselves before they reach the block chain, which does no range check.
void CError(int kind, int32_t index) {
  std::string n = std::to_string(index);
  std::string line;
  const char* place;
  switch (kind) {
    case 0:
      line = "Access to element " + n + " via abstract CGet";
      place = "CGet of collection";
      break;
    case 1:
      line = "Access to element " + n + " via abstract CSet";
      place = "CSet of collection";
      break;
    default:
      line = "Cann't delete element " + n + " from empty collection";
      place = "CDelete of collection";
      break;
  }
  std::printf("%s\nRuntime error 211 at %s.\n", line.c_str(), place);
  std::exit(211);
}

namespace collection_detail {

void RangeError(const char* operation, int32_t index) {
  std::printf("Runtime error 201 at %s of collection element %d.\n", operation, index);
  std::exit(201);
}

}  // namespace collection_detail

ShortStr StrCollection::CGet(int32_t i) const {
  if (i < 0 || i >= CCount()) return ShortStr();
  // At moves the cursor of the shared chain even in this const method, so threads reading through
  // handles of one chain need a lock.
  const Cell& cell = chain_->At(i);
  if (!cell) return ShortStr();
  return ShortStr(std::string_view(reinterpret_cast<const char*>(cell.get() + 1), cell[0]));
}

bool StrCollection::CSet(int32_t i, const ShortStr& item) {
  if (i < 0 || i >= CCount()) collection_detail::RangeError("CSet", i);
  Store(chain_->At(i), item);
  return true;
}

bool StrCollection::CInsert(int32_t i, const ShortStr& item) {
  // Handles copied while this one was still empty do not share the chain made here.
  if (!chain_) chain_ = std::make_shared<Chain>(kDefaultBlockSize);
  if (i == -1) i = chain_->Count();
  if (i < 0 || i > chain_->Count()) collection_detail::RangeError("CInsert", i);
  Store(chain_->InsertSlot(i), item);
  return true;
}

void StrCollection::CDelete(int32_t i) {
  if (CCount() == 0) CError(2, i);
  if (i < 0 || i >= CCount()) return;
  // The last element moves into place i, so a loop that deletes must look at i again.
  chain_->Delete(i);
}

void StrCollection::Store(Cell& cell, const ShortStr& item) {
  // Building the copy first keeps the old element if the allocation throws; the size must fit the
  // one count byte.
  Cell copy(new uint8_t[item.size() + 1]);
  copy[0] = static_cast<uint8_t>(item.size());
  if (item.size() > 0) std::memcpy(copy.get() + 1, item.data(), item.size());
  cell = std::move(copy);
}
