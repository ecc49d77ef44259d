// Halts and run-time errors end the program with their code after running the hooks.
#include "app/console/halt.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/console/console.h"
#include "support/capture_exit.h"

namespace {

TEST(HaltTest, HaltRunsHooksNewestFirstAndExitsWithCode) {
  ChildResult r = RunAndCapture([] {
    AddHaltHook([] { ConsoleWriteLn("first"); });
    AddHaltHook([] { ConsoleWriteLn("second"); });
    int removed = AddHaltHook([] { ConsoleWriteLn("removed"); });
    RemoveHaltHook(removed);
    ConsoleWrite("pending;");
    Halt(4);
  });
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out, "pending;second\nfirst\n");
}

TEST(HaltTest, RunErrorPrintsItsLine) {
  ChildResult r = RunAndCapture([] { RunError(106, "read of list file x.lst"); });
  EXPECT_EQ(r.exit_code, 106);
  // An error line: on standard error, nothing of it on standard output.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Runtime error 106 at read of list file x.lst.\n");
}

TEST(HaltTest, AFailingHookDoesNotReportASecondError) {
  ChildResult r = RunAndCapture([] {
    AddHaltHook([] { ConsoleWriteLn("older hook"); });
    AddHaltHook([] { RunError(5, "write of file out.txt"); });
    RunError(101, "write of file out.txt");
  });
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_EQ(r.err, "Runtime error 101 at write of file out.txt.\n");
  EXPECT_EQ(r.out, "older hook\n");
}

TEST(HaltTest, ConsoleBreakEndsWith255AtTheNextConsoleOperation) {
  ChildResult r = RunAndCapture([] {
    ConsoleWrite("before;");
    RequestConsoleBreak();
    ConsoleWrite("never shown");
  });
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.out, "before;");
  EXPECT_EQ(r.err, "^C\n");
}

// An error line comes after everything the console wrote before it, whichever stream the
// console is on; the console on standard error keeps standard output for a result.
TEST(HaltTest, ErrorLinesFollowTheConsoleOnStandardError) {
  ChildResult r = RunAndCapture([] {
    ConsoleWrite("banner;");
    ErrorWriteLn("error one");
    SetConsoleOnStandardError(true);
    ConsoleWriteLn("console");
    ErrorWriteLn("error two");
    ConsoleWrite("bar");
    RunError(31, "Write of file standard output");
  });
  EXPECT_EQ(r.exit_code, 31);
  EXPECT_EQ(r.out, "banner;");
  EXPECT_EQ(r.err,
            "error one\nconsole\nerror two\nbarRuntime error 31 at Write of file standard "
            "output.\n");
}

}  // namespace
