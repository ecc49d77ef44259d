// The small base that most end-to-end tests search, and helpers to run trawlex on it.
//
// Index slots (0-based): 0 Vera's welcome, 1 Oskar's reply to Vera, 2 an empty slot,
// 3 a deleted message, 4 Ilya's question. ActiveMsgs is 3.
#pragma once

#include <string>
#include <vector>

#include "e2e/run_trawlex.h"
#include "support/jam_builder.h"

constexpr uint32_t kWelcomeWritten = 857545689;   // 1997-03-05 07:08:09
constexpr uint32_t kReplyWritten = 857678400;     // 1997-03-06 20:00:00
constexpr uint32_t kQuestionWritten = 859896000;  // 1997-04-01 12:00:00

extern const char kWelcomeText[];
extern const char kReplyText[];
extern const char kQuestionText[];

FixtureMessage WelcomeMessage();
FixtureMessage ReplyMessage();
FixtureMessage QuestionMessage();

struct SampleRun {
  std::string dir;   // fresh temporary folder
  std::string base;  // path of the sample base, without extension
  JamBuilder builder;

  // Writes a script file into dir and gives its path.
  std::string Script(const std::string& text, const std::string& name = "search.scr") const;
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // Runs trawlex on the base with a script of that text, the result option ("/RI" + a path,
  // say) and the further arguments.
  RunResult Search(const std::string& script, const std::string& result,
                   const std::vector<std::string>& more = {"/NM"}) const;
};

// A fresh folder with the sample base written in it.
SampleRun MakeSampleRun();

// The sample base scanned by a list that the test writes into a FIFO entry by entry, so that
// the scan reaches each refresh point when the test wants it to. The console of such a run
// goes into a pipe or a terminal; the bar that the tests wait for is asked for.
struct FifoScan {
  SampleRun run = MakeSampleRun();
  std::string fifo = run.Path("list.fifo");
  std::string found = run.Path("found.idx");
  int feed = -1;

  FifoScan();
  ~FifoScan();
  FifoScan(const FifoScan&) = delete;
  FifoScan& operator=(const FifoScan&) = delete;
  std::vector<std::string> Args(const std::string& script) const;
  // Writes a line of the list.
  void Entry(const std::string& line);
};
// A fresh folder with the base of a builder written in it under that name.
SampleRun MakeRun(const JamBuilder& builder, const std::string& name = "area",
                  bool lower_case_ext = false);

// Output without its last line when that is the time line "Time : hh:mm:ss" (the seconds
// depend on the clock); *time_line (if given) tells whether it was there.
std::string WithoutTimeLine(const std::string& out, bool* time_line = nullptr);

// A string of n copies of s.
std::string Repeat(const std::string& s, int n);
