// Halts and run-time errors end the program with their code after running the hooks.
#include "app/halt.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/console.h"
#include "support/capture_exit.h"

namespace {

TEST(HaltTest, HaltRunsHooksNewestFirstAndExitsWithCode) {
  ChildResult r = RunAndCapture([] {
    AddHaltHook([] { ConsoleWriteLn("first"); });
    AddHaltHook([] { ConsoleWriteLn("second"); });
    // The newest hook would run first, so its missing line shows that the number returned by
    // AddHaltHook is enough to take it out again.
    int removed = AddHaltHook([] { ConsoleWriteLn("removed"); });
    RemoveHaltHook(removed);
    // Written without a line end, this must still come out, and ahead of the hooks' lines.
    ConsoleWrite("pending;");
    Halt(4);
  });
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out, "pending;second\nfirst\n");
}

TEST(HaltTest, RunErrorPrintsItsLine) {
  ChildResult r = RunAndCapture([] { RunError(106, "read of list file x.lst"); });
  EXPECT_EQ(r.exit_code, 106);
  EXPECT_EQ(r.out, "Runtime error 106 at read of list file x.lst.\n");
}

TEST(HaltTest, AFailingHookDoesNotReportASecondError) {
  ChildResult r = RunAndCapture([] {
    AddHaltHook([] { ConsoleWriteLn("older hook"); });
    // Being the newest, this hook runs first and fails while the program is already ending. Code
    // 101 and its single error line must stand, and the older hook must still run.
    AddHaltHook([] { RunError(5, "write of file out.txt"); });
    RunError(101, "write of file out.txt");
  });
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_EQ(r.out, "Runtime error 101 at write of file out.txt.\nolder hook\n");
}

TEST(HaltTest, ConsoleBreakEndsWith255AtTheNextConsoleOperation) {
  ChildResult r = RunAndCapture([] {
    ConsoleWrite("before;");
    // The request itself prints nothing; the next write ends the program before showing its own
    // text.
    RequestConsoleBreak();
    ConsoleWrite("never shown");
  });
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.out, "before;^C\n");
}

}  // namespace
