// The program's arguments as the system hands them over.
#pragma once

#include <string>
#include <vector>

#include "core/status.h"

namespace zentharo::platform {

// Makes `path` the current folder of the process, as -C asks; the
// system's error code when it cannot.
Error ChangeFolder(const std::string& path);

#if defined(_WIN32)
// The arguments after the program's name, which Windows gives in UTF-16,
// in UTF-8: the bytes the Linux program gets for the same text. A lone
// half of a surrogate pair becomes U+FFFD.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);
#endif

}  // namespace zentharo::platform
