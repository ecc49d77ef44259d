// Readers shared onto threads, as the scan's workers hold them: every share of a Squish or
// *.MSG area, each on a thread of its own and all at once, reads every message as the owner
// reads it alone, over and over, while the owner reads too; and the run over many tiny areas
// whose formats alternate, so that every worker changes its reader's format again and again,
// finds on any number of workers what one thread finds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "app/run/program.h"
#include "app/run/run_options.h"
#include "msgdir/msg_dir_reader.h"
#include "squish/squish_reader.h"
#include "support/capture_exit.h"
#include "support/format_fixture.h"
#include "support/jam_builder.h"
#include "support/msg_builder.h"
#include "support/squish_builder.h"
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

// Message k of an area: one in five holds the word the script looks for.
std::string TextOf(int area, int k) {
  std::string text = "line one of " + std::to_string(area) + "/" + std::to_string(k) + "\r";
  if ((area + k) % 5 == 0) text += "> quoted\rthe needle is here\r";
  return text + "--- tosser\r";
}

TEST(FormatSharesTest, WorkersOverManyTinyAreasOfAlternatingFormats) {
  constexpr int kAreas = 180, kMessages = 25;  // more positions than a scan keeps to one thread
  const std::string dir = TempDir();
  std::string config = "address 2:5020/9999\n";
  std::string expected;
  for (int area = 0; area < kAreas; ++area) {
    const std::string tag = "AREA." + std::to_string(area);
    const std::string path = dir + "/a" + std::to_string(area);
    const char* type = nullptr;
    switch (area % 3) {
      case 0: {
        JamBuilder b;
        for (int k = 0; k < kMessages; ++k) {
          FixtureMessage m;
          m.from = "Jam Writer";
          m.to = "All";
          m.subject = "s" + std::to_string(k);
          m.msgid = "2:5020/1 " + std::to_string(k);
          m.text = TextOf(area, k);
          b.Add(m);
        }
        b.Write(path);
        type = "Jam";
        break;
      }
      case 1: {
        SquishBuilder b;
        for (int k = 0; k < kMessages; ++k) {
          SquishFixtureMessage m;
          m.from = "Squish Writer";
          m.to = "All";
          m.subject = "s" + std::to_string(k);
          m.written_date = DosDate(2025, 1, 2);
          m.control = "\x01MSGID: 2:5020/1 " + std::to_string(k);
          m.text = TextOf(area, k);
          b.Add(m);
        }
        b.Write(path);
        type = "Squish";
        break;
      }
      default:
        mkdir(path.c_str(), 0755);
        for (int k = 0; k < kMessages; ++k) {
          MsgFixtureMessage m;
          m.from = "Msg Writer";
          m.to = "All";
          m.subject = "s" + std::to_string(k);
          m.date = "02 Jan 25  03:04:05";
          m.text = "\x01MSGID: 2:5020/1 " + std::to_string(k) + "\r" + TextOf(area, k);
          WriteStoredMessage(path, std::to_string(k + 1) + ".msg", m);
        }
        type = "Msg";
        break;
    }
    config += "EchoArea " + tag + " " + path + " -b " + type + "\n";
    for (int k = 0; k < kMessages; ++k) {
      if ((area + k) % 5 == 0) expected += std::to_string(k) + "\t" + tag + "\r\n";
    }
  }
  const std::string list = dir + "/config";
  ASSERT_TRUE(WriteWholeFile(list, config));
  const std::string script = dir + "/needle.scr";
  ASSERT_TRUE(WriteWholeFile(script, "BODY(\"needle\")&KLUDGE(\"msgid: 2:5020/1\")\r\n"));
  for (int workers : {0, 1, 3, 7}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    const std::string found = dir + "/found" + std::to_string(workers);
    const ChildResult r = RunAndCapture([&] {
      TrawlexMain({"--areas=" + list, "/SF" + script, "/RI" + found, "/NM"},
                  RunOptions::WithScanWorkers(workers));
    });
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(ReadWholeFile(found) == expected) << "the matches differ";
  }
}

}  // namespace
