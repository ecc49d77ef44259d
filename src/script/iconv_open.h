// iconv descriptors opened and closed one thread at a time. Opening one may load a converter
// of the C library (with dlopen) and closing one may unload it. The library serialises that
// with a lock of its own that ThreadSanitizer does not see; under a lock it sees, the threads
// of a scan that resolve charsets (readers, formatters) are not reported as racing.
#pragma once

#include <iconv.h>

// iconv_open and iconv_close under one lock of the process.
iconv_t OpenIconv(const char* to, const char* from);
void CloseIconv(iconv_t cd);
