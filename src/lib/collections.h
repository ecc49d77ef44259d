// Block-chained indexed containers: StrCollection (ShortStr elements) and ItemCollection<T>.
// Elements live in a doubly linked chain of fixed-size blocks of cells; a walk along the chain
// starts from a cursor at the block reached last, so ascending access stays cheap.
//
// A collection object is a cheap handle: copies share the same chain (std::shared_ptr), so a
// collection can be stored by value inside the items of another collection and used through
// any copy. The storage goes with the last handle, or at once with Done() on any of them
// (the other handles then see an empty collection).
//
// Indices are 0-based. Indices outside the elements: CGet gives T{} (the empty string),
// CItemPtr nullptr, CDelete does nothing (on an empty collection it reports through CError);
// CSet and CInsert stop the program with run-time error 201 (range check), since storing an
// element where no one can read it back would lose it silently.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "lib/short_str.h"

// Prints the collection error line of `kind` (0 abstract CGet, 1 abstract CSet, 2 delete from
// an empty collection) for element `index`, then stops with run-time error 211.
[[noreturn]] void CError(int kind, int32_t index);

namespace collection_detail {

[[noreturn]] void RangeError(const char* operation, int32_t index);

// The chain of blocks shared by all handles of one collection. Cell is a nullable, movable
// owner of one element (std::unique_ptr); an empty cell is a cell never set.
template <typename Cell>
class BlockChain {
 public:
  explicit BlockChain(int32_t block_size) : block_size_(block_size < 1 ? 1 : block_size) {
    AddBlock();
  }
  ~BlockChain() { Release(); }
  BlockChain(const BlockChain&) = delete;
  BlockChain& operator=(const BlockChain&) = delete;

  int32_t Count() const { return count_; }
  int32_t BlockSize() const { return block_size_; }
  int32_t BlockCount() const {
    int32_t n = 0;
    for (Block* b = first_; b != nullptr; b = b->next) ++n;
    return n;
  }

  // The cell of element i, 0 <= i <= Count() (Count() only right after making room for it).
  Cell& At(int32_t i) {
    Block* b = Locate(i);
    return b->cells[i];
  }

  // Opens an empty cell before element i (0 <= i <= Count()), moving every later element one
  // place up across block boundaries; the element count grows by one.
  Cell& InsertSlot(int32_t i) {
    if (first_ == nullptr) AddBlock();  // after Release
    if (last_used_ == block_size_) AddBlock();
    int32_t j = i;
    Block* b = Locate(j);
    Cell carry;
    for (; b != nullptr; b = b->next, j = 0) {
      int32_t end = b == last_ ? last_used_ : block_size_ - 1;
      Cell out = b == last_ ? Cell() : std::move(b->cells[block_size_ - 1]);
      for (int32_t k = end; k > j; --k) b->cells[k] = std::move(b->cells[k - 1]);
      b->cells[j] = std::move(carry);
      carry = std::move(out);
    }
    ++count_;
    ++last_used_;
    return At(i);
  }

  // Releases element i (0 <= i < Count()) and fills the hole with the last element; order is
  // not kept. A last block emptied this way stays allocated until the next removal.
  void Delete(int32_t i) {
    Cell& hole = At(i);
    hole = Cell();
    Cell* source =
        last_used_ > 0 ? &last_->cells[last_used_ - 1] : &last_->prev->cells[block_size_ - 1];
    Cell moved = std::move(*source);
    hole = std::move(moved);
    if (last_used_ == 0 && last_ != first_) {
      Block* gone = last_;
      last_ = gone->prev;
      last_->next = nullptr;
      delete gone;
      last_used_ = block_size_ - 1;
      cursor_idx_ = kNoCursor;
      cursor_blk_ = nullptr;
    } else {
      --last_used_;
    }
    --count_;
  }

  // Releases every element and every block.
  void Release() {
    Block* b = first_;
    while (b != nullptr) {
      Block* next = b->next;
      delete b;
      b = next;
    }
    first_ = last_ = cursor_blk_ = nullptr;
    cursor_idx_ = kNoCursor;
    count_ = 0;
    last_used_ = 0;
  }

 private:
  static constexpr int32_t kNoCursor = 2147483647;

  struct Block {
    explicit Block(int32_t n) : cells(new Cell[n]()) {}
    std::unique_ptr<Cell[]> cells;
    Block* next = nullptr;
    Block* prev = nullptr;
  };

  void AddBlock() {
    Block* b = new Block(block_size_);
    if (last_ == nullptr) {
      first_ = last_ = cursor_blk_ = b;
      cursor_idx_ = 0;
    } else {
      b->prev = last_;
      last_->next = b;
      last_ = b;
    }
    last_used_ = 0;
  }

  // The block of element i; reduces i to the cell number in that block. The first block is
  // reached directly; any other from the cursor, backwards from it, or from the first block,
  // whichever is fewer steps.
  Block* Locate(int32_t& i) {
    if (i < block_size_) return first_;
    int32_t q = i / block_size_;
    Block* b;
    if (q == cursor_idx_) {
      b = cursor_blk_;
    } else if (cursor_idx_ < q) {
      b = cursor_blk_;
      for (int32_t k = cursor_idx_; k < q; ++k) b = b->next;
    } else if (cursor_idx_ - q < q) {
      b = cursor_blk_;
      for (int32_t k = cursor_idx_; k > q; --k) b = b->prev;
    } else {
      b = first_;
      for (int32_t k = 0; k < q; ++k) b = b->next;
    }
    cursor_blk_ = b;
    cursor_idx_ = q;
    i %= block_size_;
    return b;
  }

  int32_t block_size_;
  int32_t count_ = 0;
  int32_t last_used_ = 0;
  int32_t cursor_idx_ = kNoCursor;
  Block* first_ = nullptr;
  Block* last_ = nullptr;
  Block* cursor_blk_ = nullptr;
};

}  // namespace collection_detail

// Fixed-type items, each in a heap block of its own owned by its cell.
template <typename T>
class ItemCollection {
 public:
  static constexpr int32_t kDefaultBlockSize = 128;

  // An empty handle (what CGet gives for an unset cell of a collection of collections); its
  // chain, of kDefaultBlockSize cells a block, is made by the first CInsert.
  ItemCollection() = default;
  explicit ItemCollection(int32_t block_size) : chain_(std::make_shared<Chain>(block_size)) {}

  int32_t CCount() const { return chain_ ? chain_->Count() : 0; }

  // Copy of element i; T{} for a cell never set or an index outside the elements.
  T CGet(int32_t i) const {
    const T* p = Find(i);
    return p != nullptr ? *p : T{};
  }

  bool CSet(int32_t i, const T& item) {
    if (i < 0 || i >= CCount()) collection_detail::RangeError("CSet", i);
    Store(chain_->At(i), item);
    return true;
  }

  // -1 appends; 0 <= i <= CCount() inserts before element i.
  bool CInsert(int32_t i, const T& item) {
    if (!chain_) chain_ = std::make_shared<Chain>(kDefaultBlockSize);
    if (i == -1) i = chain_->Count();
    if (i < 0 || i > chain_->Count()) collection_detail::RangeError("CInsert", i);
    Store(chain_->InsertSlot(i), item);
    return true;
  }

  // i >= CCount() (or negative): nothing; an empty collection: CError(2, i).
  void CDelete(int32_t i) {
    if (CCount() == 0) CError(2, i);
    if (i < 0 || i >= CCount()) return;
    chain_->Delete(i);
  }

  // The stored item, nullptr for a cell never set or an index outside the elements.
  T* CItemPtr(int32_t i) { return Find(i); }
  const T* CItemPtr(int32_t i) const { return Find(i); }

  int32_t BlockSize() const { return chain_ ? chain_->BlockSize() : kDefaultBlockSize; }
  int32_t BlockCount() const { return chain_ ? chain_->BlockCount() : 0; }

  // Releases every element and block now, for every handle of this collection.
  void Done() {
    if (chain_) chain_->Release();
  }

 private:
  using Cell = std::unique_ptr<T>;
  using Chain = collection_detail::BlockChain<Cell>;

  T* Find(int32_t i) const {
    if (i < 0 || i >= CCount()) return nullptr;
    return chain_->At(i).get();
  }
  static void Store(Cell& cell, const T& item) {
    if (cell) {
      *cell = item;
    } else {
      cell = std::make_unique<T>(item);
    }
  }

  std::shared_ptr<Chain> chain_;
};

// ShortStr elements, each held in a heap copy of exactly its length + 1 bytes.
class StrCollection {
 public:
  static constexpr int32_t kDefaultBlockSize = 128;

  StrCollection() = default;
  explicit StrCollection(int32_t block_size) : chain_(std::make_shared<Chain>(block_size)) {}

  int32_t CCount() const { return chain_ ? chain_->Count() : 0; }
  // Copy of element i; the empty string for a cell never set or an index outside.
  ShortStr CGet(int32_t i) const;
  bool CSet(int32_t i, const ShortStr& item);
  bool CInsert(int32_t i, const ShortStr& item);
  void CDelete(int32_t i);
  int32_t BlockSize() const { return chain_ ? chain_->BlockSize() : kDefaultBlockSize; }
  int32_t BlockCount() const { return chain_ ? chain_->BlockCount() : 0; }
  void Done() {
    if (chain_) chain_->Release();
  }

 private:
  using Cell = std::unique_ptr<uint8_t[]>;  // count byte, then the bytes
  using Chain = collection_detail::BlockChain<Cell>;

  static void Store(Cell& cell, const ShortStr& item);

  std::shared_ptr<Chain> chain_;
};
