// The program's arguments as the system hands them over.
#pragma once

#include <string>
#include <vector>

namespace zentharo::platform {

#if defined(_WIN32)
// The arguments after the program's name, which Windows gives in UTF-16,
// in UTF-8: the bytes the Linux program gets for the same text. A lone
// half of a surrogate pair becomes U+FFFD.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);
#endif

}  // namespace zentharo::platform
