// Error lines of the failures of the layers below, and their exit codes.
#include "app/run/failure_report.h"

#include <string>

#include "app/console/console.h"
#include "app/console/halt.h"
#include "app/console/stop_signals.h"
#include "lib/file_names.h"

std::string FailureReason(const Status& status) {
  return SystemErrorText(status.sys_error(), status.code());
}

std::string RunErrorPlace(const Status& status) {
  if (status.sys_error() == 0) return status.place();
  return status.place() + " (" + FailureReason(status) + ")";
}

std::string FailureText(const Status& status) {
  const std::string& place = status.place();
  switch (status.kind()) {
    case Failure::kNone:
    case Failure::kScriptError:
    case Failure::kArgumentMissed:
      // The lines of these two are made by their callers, which know the script.
      return std::string();
    case Failure::kRunError:
    case Failure::kOutOfMemory:
      return RunErrorLine(status.code(), RunErrorPlace(status));
    case Failure::kMissing:
      return place + " does not exist";
    case Failure::kNotJamBase:
      return place + " isn't a JAM base !";
    case Failure::kCantWrite:
      return place + " can't be opened for writing (" + FailureReason(status) + ")";
    case Failure::kCantOpen:
      return place + " can't be opened (" + FailureReason(status) + ")";
    case Failure::kCantRead:
      return place + " can't be opened for reading (" + FailureReason(status) + ")";
    case Failure::kFileBeingRead:
      return place + " is a file of the base being searched; not written";
    case Failure::kListFileOfRun:
      return place + " is the list file of this run; not written";
    case Failure::kScriptOfRun:
      return place + " is the script of this run; not written";
    case Failure::kResultOfRun:
      return place + " is another result of this run; not written";
    case Failure::kLocked:
      return place + " is locked by another program; try again later";
    case Failure::kTooLarge:
      return place + " is too large (4 GiB or more)";
    case Failure::kPastJamLimit:
      return place + " would grow past 4 GiB, the most a JAM base can address; the copy stops";
    case Failure::kDamagedBase:
      return place;
  }
  return std::string();
}

void ReportFailure(const Status& status) {
  switch (status.kind()) {
    case Failure::kRunError:
    case Failure::kOutOfMemory:
      // A write into a pipe whose reader went away fails because of the SIGPIPE that came
      // with it: the program dies of the signal (or ends for a Ctrl+C or SIGTERM that came first),
      // as a Unix filter does, instead of reporting the failed write.
      CheckStopRequests();
      RunError(status.code(), RunErrorPlace(status));
    default: {
      const std::string text = FailureText(status);
      if (!text.empty()) ErrorWriteLn(text);
    }
  }
  Halt(status.code() != 0 ? status.code() : 5);
}
