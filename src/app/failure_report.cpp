// Console texts of the failures of the layers below, and their exit codes.
#include "app/failure_report.h"

#include <string>

#include "app/console.h"
#include "app/halt.h"
#include "lib/file_names.h"

void ReportFailure(const Status& status) {
  const std::string& place = status.place();
  switch (status.kind()) {
    case Failure::kNone:
      break;
    case Failure::kRunError:
    case Failure::kOutOfMemory:
      RunError(status.code(), place);
    case Failure::kMissing:
      ConsoleWriteLn(place + " does not exist");
      break;
    case Failure::kNotJamBase:
      ConsoleWriteLn(place + " isn't a JAM base !");
      break;
    case Failure::kCantWrite:
      ConsoleWriteLn(place + " can't be opened for writing (" + DosErrorText(status.code()) + ")");
      break;
    case Failure::kFileBeingRead:
      ConsoleWriteLn(place + " is a file of the base being searched; not written");
      break;
    case Failure::kListFileOfRun:
      ConsoleWriteLn(place + " is the list file of this run; not written");
      break;
    case Failure::kLocked:
      ConsoleWriteLn(place + " is locked by another program; try again later");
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
