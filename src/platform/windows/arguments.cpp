/*
 * Converts the wide arguments after argv[0] to UTF-8, keeping their order.
 */
#include "platform/arguments.h"

#include <windows.h>

namespace zentharo::platform {

std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    // The length counts the null, so "abc" gives 4; a failed call gives 0, and the one byte lets
    // pop_back leave an empty argument.
    std::string utf8(length > 0 ? static_cast<std::size_t>(length) : 1, '\0');
    if (length > 0) {
      ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, utf8.data(), length, nullptr, nullptr);
    }
    utf8.pop_back();  // the terminating null
    arguments.push_back(std::move(utf8));
  }
  return arguments;
}

}  // namespace zentharo::platform
