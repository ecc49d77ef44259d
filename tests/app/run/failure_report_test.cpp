// The lines of open failures: the file and the reason as the system gave it, the lines the
// DOS program printed where it had the same situation, and the codes of an area run.
#include "app/run/failure_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "app/run/area_run.h"

namespace {

struct Case {
  Status status;
  const char* line;
};

TEST(FailureReportTest, OpenFailuresNameTheFileAndTheReason) {
  const Case cases[] = {
      // A missing base file keeps the DOS line.
      {Status(Failure::kMissing, 4, "a/area.JDT", ENOENT), "a/area.JDT does not exist"},
      {Status(Failure::kMissing, 4, "a/area.JDX"), "a/area.JDX does not exist"},
      // One that is there but refused says why.
      {Status(Failure::kCantRead, 4, "a/area.JDX", EISDIR),
       "a/area.JDX can't be opened for reading (is a directory)"},
      {Status(Failure::kCantRead, 4, "a/area.jhr", EACCES),
       "a/area.jhr can't be opened for reading (access denied)"},
      {Status(Failure::kCantRead, 4, "a/area.JDT", EMFILE),
       "a/area.JDT can't be opened for reading (too many open files)"},
      {Status(Failure::kCantRead, 4, "a/area.JDT", ENFILE),
       "a/area.JDT can't be opened for reading (too many open files in system)"},
      {Status(Failure::kCantRead, 4, "f/area.JDT", ENOTDIR),
       "f/area.JDT can't be opened for reading (not a directory)"},
      // Results.
      {Status(Failure::kCantWrite, 5, "out", EISDIR),
       "out can't be opened for writing (is a directory)"},
      {Status(Failure::kCantWrite, 5, "out", EACCES),
       "out can't be opened for writing (access denied)"},
      {Status(Failure::kCantWrite, 5, "out", EROFS),
       "out can't be opened for writing (read-only file system)"},
      {Status(Failure::kCantWrite, 39, "out", ENOSPC),
       "out can't be opened for writing (no space left on device)"},
      {Status(Failure::kCantWrite, 39, "out", EDQUOT),
       "out can't be opened for writing (disk quota exceeded)"},
      {Status(Failure::kCantWrite, 4, "out", EMFILE),
       "out can't be opened for writing (too many open files)"},
      {Status(Failure::kCantWrite, 3, "no/out", ENOENT),
       "no/out can't be opened for writing (path not found)"},
      {Status(Failure::kCantWrite, 5, "out"), "out can't be opened for writing (access denied)"},
      // The /IF list.
      {Status(Failure::kCantOpen, 2, "list", ENOENT), "list can't be opened (file not found)"},
      {Status(Failure::kCantOpen, 5, "list", EISDIR), "list can't be opened (is a directory)"},
      // Run-time errors of an open carry the reason after the file; others stay as they were.
      {Status(Failure::kRunError, 5, "open of script file d", EISDIR),
       "Runtime error 5 at open of script file d (is a directory)."},
      {Status(Failure::kRunError, 2, "Open of file areas", ENOENT),
       "Runtime error 2 at Open of file areas (file not found)."},
      {Status(Failure::kRunError, 4, "Open of file areas", EMFILE),
       "Runtime error 4 at Open of file areas (too many open files)."},
      {Status::RunError(100, "Read of file a.JDT"), "Runtime error 100 at Read of file a.JDT."},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureText(c.status), c.line);
}

// In an area run a base that is there but cannot be opened ends the run with 5, a missing
// one with 4, whatever the reason.
TEST(FailureReportTest, CodesOfAnAreaThatCannotBeOpened) {
  const struct {
    Status status;
    int code;
  } cases[] = {
      {Status(Failure::kMissing, 4, "a.JDX", ENOENT), 4},
      {Status(Failure::kCantRead, 4, "a.JDX", EISDIR), 5},
      {Status(Failure::kCantRead, 4, "a.JDX", EMFILE), 5},
      {Status(Failure::kNotJamBase, 4, "a"), 4},
      {Status(Failure::kTooLarge, 4, "a.JDT"), 4},
  };
  for (const auto& c : cases) {
    int code = 0;
    EXPECT_EQ(BaseFailureText(c.status, &code), FailureText(c.status));
    EXPECT_EQ(code, c.code) << FailureText(c.status);
  }
}

}  // namespace
