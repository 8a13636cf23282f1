// The program's one kind of failure: which file, what was being done, and
// the system's reason.
#pragma once

#include <string>

namespace zentharo {

// An error code from <cerrno>; 0 means success.
using Error = int;

// The system's wording of an error code, as strerror gives it.
std::string ErrorText(Error error);

// A failure to report: the file it concerns, and what failed with the
// system's reason, such as "cannot write: No space left on device".
struct Fault {
  std::string file;
  std::string what;  // empty when nothing failed

  explicit operator bool() const { return !what.empty(); }
};

}  // namespace zentharo
