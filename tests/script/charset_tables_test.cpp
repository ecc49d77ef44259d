// The tables of a charset: characters, fold class bytes and their classes, and the cache.
#include "script/charset_tables.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "script/unicode_fold.h"
#include "script/utf8_codec.h"

namespace {

// Checks the tables that FindCharset hands out by name: the kind of a charset, the mapping between
// bytes and characters, the class byte that a byte folds to, and the class bits. The tests read a
// charset through a pointer they do not free, and those after the first dereference it at once
// because they ask for names expected to exist. The last test compares pointers, so there it is
// the identity of the cached object that counts.
TEST(CharsetTablesTest, Kinds) {
  const struct {
    const char* name;
    CharsetKind kind;
  } cases[] = {
      {"CP866", CharsetKind::kSingleByte},  {"KOI8-R", CharsetKind::kSingleByte},
      {"CP1251", CharsetKind::kSingleByte}, {"ISO-8859-1", CharsetKind::kSingleByte},
      {"UTF-8", CharsetKind::kUtf8},        {"SHIFT_JIS", CharsetKind::kOther},
      {"UTF-16", CharsetKind::kOther},
  };
  for (const auto& c : cases) {
    const Charset* cs = FindCharset(c.name);
    ASSERT_NE(cs, nullptr) << c.name;
    EXPECT_EQ(cs->kind(), c.kind) << c.name;
    EXPECT_EQ(cs->name(), c.name);
  }
  EXPECT_EQ(FindCharset("NO-SUCH-CHARSET"), nullptr);
}

TEST(CharsetTablesTest, CodePage866) {
  const Charset& cs = *FindCharset("CP866");
  EXPECT_EQ(cs.ToUnicode(0x80), U'А');
  EXPECT_EQ(cs.ToUnicode(0xF1), U'ё');
  EXPECT_EQ(cs.ToUnicode(0xC4), U'\x2500');
  const auto& fold = cs.FoldClasses();
  // A small letter takes the byte of its capital, but a Cyrillic letter that looks like a Latin
  // one takes the Latin byte: 0x8D and 0xAD both give 'H'. Bytes that are not letters keep their
  // own value.
  const struct {
    uint8_t byte, cls;
  } cases[] = {
      {'a', 'A'},   {'A', 'A'}, {'#', '#'}, {'*', '*'}, {' ', ' '}, {0xA0, 0x80},  // а -> А
      {0x80, 0x80},                                                                // А
      {0xEF, 0x9F},                                                                // я -> Я
      {0x8D, 'H'},                                                                 // Н
      {0xAD, 'H'},                                                                 // н
      {0x85, 'E'},                                                                 // Е
      {0xF0, 'E'},                                                                 // Ё
      {0xF1, 'E'},                                                                 // ё
      {0xF3, 0xF2},                                                                // є -> Є
      {0xE3, 'Y'},                                                                 // у
  };
  for (const auto& c : cases) EXPECT_EQ(fold[c.byte], c.cls) << int{c.byte};
  // Both lookups give -1 for a character that CP866 lacks, a value no byte can have.
  EXPECT_EQ(cs.ClassByteOf(U'Ж'), 0x86);
  EXPECT_EQ(cs.ClassByteOf(U'É'), -1);
  EXPECT_EQ(cs.ByteOf(U'ж'), 0xA6);
  EXPECT_EQ(cs.ByteOf(U'é'), -1);
  const auto& bits = cs.Classes().bits;
  EXPECT_EQ(bits['5'], ByteClasses::kDigit);
  EXPECT_EQ(bits[' '], ByteClasses::kBlank);
  EXPECT_EQ(bits['H'], ByteClasses::kLatin);
  EXPECT_EQ(bits[0x86], ByteClasses::kCyrillic);
  EXPECT_EQ(bits['#'], 0);
  EXPECT_EQ(bits[0xC4], 0);  // box drawing
}

TEST(CharsetTablesTest, ClassBytesAreOnePerFoldedCharacter) {
  for (const char* name : {"CP866", "KOI8-R", "CP1251", "ISO-8859-1", "ISO-8859-5", "CP437"}) {
    const Charset& cs = *FindCharset(name);
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        const char32_t ca = cs.ToUnicode(a), cb = cs.ToUnicode(b);
        // Bytes without a character are left out, as there is nothing to fold. For the others the
        // class bytes must be equal exactly when the folded characters are, or a search on class
        // bytes would join or miss letters.
        if (ca == kBadChar || cb == kBadChar) continue;
        const bool same = FoldChar(ca) == FoldChar(cb);
        EXPECT_EQ(cs.FoldClasses()[a] == cs.FoldClasses()[b], same) << name << " " << a << " " << b;
      }
      if (cs.ToUnicode(a) != kBadChar) {
        EXPECT_EQ(cs.FoldedOfClass(cs.FoldClasses()[a]), FoldChar(cs.ToUnicode(a)));
      }
    }
  }
}

TEST(CharsetTablesTest, MadeOnceForAllThreads) {
  std::vector<const Charset*> seen(8, nullptr);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, and the slots are read after the joins, so the vector
  // needs no lock. The index is captured by value because the loop goes on changing it.
  for (size_t k = 0; k < seen.size(); ++k)
    threads.emplace_back([&seen, k] { seen[k] = FindCharset("ISO-8859-7"); });
  for (std::thread& t : threads) t.join();
  for (const Charset* cs : seen) EXPECT_EQ(cs, seen[0]);
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(FindCharset("CP866"), FindCharset("CP866"));
  EXPECT_NE(FindCharset("CP866")->id(), FindCharset("KOI8-R")->id());
}

}  // namespace
