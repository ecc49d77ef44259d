// Fresh temporary folders for tests: each call makes a new empty folder that is removed when
// the test program ends (only by the process that made it, so death-test children keep it).
#pragma once

#include <string>

// A new empty folder under $TMPDIR (or /tmp); the path has no trailing slash.
std::string TempDir();

// Byte content of a whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Writes bytes as the whole content of a file (created or truncated); false on failure.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
