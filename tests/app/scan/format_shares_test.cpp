// Readers shared onto threads, as the scan's workers will hold them: every share of a Squish
// or *.MSG area, each on a thread of its own and all at once, reads every message as the
// owner reads it alone, over and over, while the owner reads too.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "msgdir/msg_dir_reader.h"
#include "squish/squish_reader.h"
#include "support/format_fixture.h"
#include "support/temp_dir.h"

namespace {

// What one pass over every position gives: the texts and kludges of the readable ones.
std::vector<std::string> Pass(MessageBase& base) {
  std::vector<std::string> seen;
  for (int32_t n = 1; n <= base.MessageCount(); ++n) {
    if (!base.Seek(n)) {
      seen.push_back("-");
      continue;
    }
    base.ScanText(80);
    FoundMessage m;
    base.TakeMessage(&m);
    std::string line = m.subject + "|" + m.origin_line + "|" + std::to_string(m.non_quote_size);
    for (const std::string& k : m.kludges) line += "|" + k;
    seen.push_back(line + "|" + m.text);
  }
  return seen;
}

void ExpectSharesReadAlike(MessageBase& owner) {
  const std::vector<std::string> alone = Pass(owner);
  constexpr int kThreads = 6, kPasses = 20;
  std::vector<std::unique_ptr<MessageBase>> shares;
  for (int t = 0; t < kThreads; ++t) shares.push_back(owner.Share(t % 2 == 0 ? 64 : 4096));
  std::vector<int> differing(kThreads + 1, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t <= kThreads; ++t) {
    threads.emplace_back([&, t] {
      MessageBase& reader = t < kThreads ? *shares[t] : owner;
      for (int p = 0; p < kPasses; ++p) differing[t] += Pass(reader) == alone ? 0 : 1;
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t <= kThreads; ++t) EXPECT_EQ(differing[t], 0) << "thread " << t;
  for (const auto& share : shares) EXPECT_TRUE(share->FileStatus().ok());
}

TEST(FormatSharesTest, SquishSharesOnThreads) {
  const std::string dir = TempDir();
  SquishReader owner;
  MessageBaseOptions options;
  options.message_charsets = FindCharset("CP866");
  ASSERT_TRUE(owner.Open(WriteSameSquish(dir + "/area"), options).ok());
  ExpectSharesReadAlike(owner);
}

TEST(FormatSharesTest, MsgDirSharesOnThreads) {
  const std::string dir = TempDir();
  MsgDirReader owner;
  MessageBaseOptions options;
  options.message_charsets = FindCharset("CP866");
  ASSERT_TRUE(owner.Open(WriteSameMsgDir(dir + "/area"), options).ok());
  ExpectSharesReadAlike(owner);
}

}  // namespace
