// Error lines of the failures of the layers below, and their exit codes.
#include "app/failure_report.h"

#include <string>

#include "app/console.h"
#include "app/halt.h"
#include "app/stop_signals.h"
#include "lib/file_names.h"

void ReportFailure(const Status& status) {
  const std::string& place = status.place();
  switch (status.kind()) {
    case Failure::kNone:
      break;
    case Failure::kRunError:
    case Failure::kOutOfMemory:
      // A write into a pipe whose reader went away fails because of the SIGPIPE that came
      // with it: the program dies of the signal (or ends for a Ctrl+C or SIGTERM that came first),
      // as a Unix filter does, instead of reporting the failed write.
      CheckStopRequests();
      RunError(status.code(), place);
    case Failure::kMissing:
      ErrorWriteLn(place + " does not exist");
      break;
    case Failure::kNotJamBase:
      ErrorWriteLn(place + " isn't a JAM base !");
      break;
    case Failure::kCantWrite:
      ErrorWriteLn(place + " can't be opened for writing (" + DosErrorText(status.code()) + ")");
      break;
    case Failure::kCantOpen:
      ErrorWriteLn(place + " can't be opened (" + DosErrorText(status.code()) + ")");
      break;
    case Failure::kFileBeingRead:
      ErrorWriteLn(place + " is a file of the base being searched; not written");
      break;
    case Failure::kListFileOfRun:
      ErrorWriteLn(place + " is the list file of this run; not written");
      break;
    case Failure::kScriptOfRun:
      ErrorWriteLn(place + " is the script of this run; not written");
      break;
    case Failure::kLocked:
      ErrorWriteLn(place + " is locked by another program; try again later");
      break;
    case Failure::kTooLarge:
      ErrorWriteLn(place + " is too large (2 GiB or more)");
      break;
    case Failure::kPastJamLimit:
      ErrorWriteLn(place +
                   " would grow past 4 GiB, the most a JAM base can address; the copy stops");
      break;
    case Failure::kDamagedBase:
      ConsoleWriteLn(place);
      break;
    case Failure::kScriptError:
    case Failure::kArgumentMissed:
      // Their lines are printed by their callers, which know the script.
      break;
  }
  Halt(status.code() != 0 ? status.code() : 5);
}
