// The sample base of the end-to-end tests; see sample_base.h.
#include "e2e/sample_base.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>

#include "support/temp_dir.h"

// Builds the messages and bases that the end-to-end tests search, and the arguments that point
// trawlex at them. MakeSampleRun puts the fixtures into a JamBuilder, and MakeRun writes that
// builder into a fresh folder. The SampleRun it returns then supplies the paths for Search, which
// runs trawlex to its end, or for FifoScan, whose Args and Entry let a test feed the list while a
// scan runs.
const char kWelcomeText[] =
    "Hello All,\r\rWelcome to the area.\r\r--- GoldED+\r * Origin: Northern Lights (2:5020/1042)\r";
const char kReplyText[] =
    " VL> Welcome to the area.\r\rThanks, Vera.\r\r--- \r * Origin: Brandt's point (2:5020/77.3)\r";
const char kQuestionText[] =
    "Hello All!\rHow often should I poll my uplink?\r * Origin: Morozov Station (2:5030/815)\r";

FixtureMessage WelcomeMessage() {
  FixtureMessage m;
  m.from = "Vera Lindqvist";
  m.to = "All";
  m.subject = "Welcome to the area";
  m.oaddress = "2:5020/1042";
  m.msgid = "2:5020/1042 5f001111";
  m.pid = "GoldED+ 1.1.5";
  m.kludges = {"TZUTC: 0300"};
  m.date_written = kWelcomeWritten;
  m.text = kWelcomeText;
  return m;
}

FixtureMessage ReplyMessage() {
  FixtureMessage m;
  m.from = "Oskar Brandt";
  m.to = "Vera Lindqvist";
  m.subject = "Re: Welcome to the area";
  m.oaddress = "2:5020/77.3";
  m.msgid = "2:5020/77.3 5f002222";
  // Equals the msgid of WelcomeMessage, which makes this a reply to it; change the two together.
  m.reply = "2:5020/1042 5f001111";
  m.date_written = kReplyWritten;
  m.text = kReplyText;
  // Links into the source base, which a copy must not carry along.
  m.Set(HeaderField::kReplyTo, 1).Set(HeaderField::kReply1st, 7).Set(HeaderField::kReplyNext, 9);
  m.Set(HeaderField::kTimesRead, 4).Set(HeaderField::kAttribute2, 0x55);
  m.Set(HeaderField::kDateReceived, kReplyWritten + 60).Set(HeaderField::kCost, 3);
  return m;
}

FixtureMessage QuestionMessage() {
  FixtureMessage m;
  m.from = "Ilya Morozov";
  m.to = "All";
  m.subject = "Binkd behind NAT";
  m.oaddress = "2:5030/815";
  m.date_written = kQuestionWritten;
  m.text = kQuestionText;
  return m;
}

SampleRun MakeRun(const JamBuilder& builder, const std::string& name, bool lower_case_ext) {
  SampleRun run;
  // Must come before Path, which builds on dir.
  run.dir = TempDir();
  run.builder = builder;
  run.base = run.builder.Write(run.Path(name), lower_case_ext);
  return run;
}

SampleRun MakeSampleRun() {
  JamBuilder b;
  // The order of the calls fixes the index slots: the empty slot takes 2, so the question lands in
  // 4.
  b.Add(WelcomeMessage());
  b.Add(ReplyMessage());
  b.AddEmptySlot();
  FixtureMessage spam;
  spam.from = "Vera Lindqvist";  // would match the sender tests if it were not deleted
  spam.subject = "Price list";
  spam.text = "Hello, buy now\r";
  spam.attribute = 0x80000000u;
  b.Add(spam);
  b.Add(QuestionMessage());
  return MakeRun(b);
}

std::string SampleRun::Script(const std::string& text, const std::string& name) const {
  std::string path = Path(name);
  WriteWholeFile(path, text);
  return path;
}

// The script goes to search.scr in dir, so a second call on the same run reuses that name.
RunResult SampleRun::Search(const std::string& script, const std::string& result,
                            const std::vector<std::string>& more) const {
  std::vector<std::string> args = {"/BF" + base, "/SF" + Script(script), result};
  args.insert(args.end(), more.begin(), more.end());
  return RunTrawlex(args);
}

std::string WithoutTimeLine(const std::string& out, bool* time_line) {
  static const std::regex kTimeLine("Time : [0-9][0-9]:[0-9][0-9]:[0-9][0-9]\n$");
  std::smatch m;
  bool found = std::regex_search(out, m, kTimeLine);
  if (time_line != nullptr) *time_line = found;
  // The match is 16 characters ("Time : ", eight for the clock, the newline) and ends the output,
  // so cutting that many from the end removes it. Output without the final newline comes back
  // whole.
  return found ? out.substr(0, out.size() - m.length(0)) : out;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The member initializers have run by now: the base is written and fifo holds its path.
FifoScan::FifoScan() {
  mkfifo(fifo.c_str(), 0600);
  feed = open(fifo.c_str(), O_RDWR);  // never blocks, and keeps the FIFO open for writing
}

FifoScan::~FifoScan() {
  close(feed);
}

std::vector<std::string> FifoScan::Args(const std::string& script) const {
  return {"--progress=always", "/BF" + run.base, "/SF" + run.Script(script), "/RI" + found,
          "/IF" + fifo};
}

// The line goes out as given, so the caller supplies its line end. A failed assertion returns from
// here only; the test itself goes on.
void FifoScan::Entry(const std::string& line) {
  ASSERT_EQ(write(feed, line.data(), line.size()), static_cast<ssize_t>(line.size()));
}
