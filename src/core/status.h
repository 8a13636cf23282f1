// The program's one kind of failure: which file, what was being done, and
// the system's reason.
#pragma once

#include <string>
#include <utility>

namespace zentharo {

// An error code from <cerrno>; 0 means success.
using Error = int;

// The system's wording of an error code, as strerror gives it.
std::string ErrorText(Error error);

// A failure to report: the file it concerns, what failed, and the
// system's reason, such as "PWEEK-07", "cannot open for update" and
// "Permission denied". Every part of the program reports its failures so.
struct Fault {
  Fault() = default;
  Fault(std::string file_name, std::string failed, std::string system_reason = "")
      : file(std::move(file_name)), what(std::move(failed)), reason(std::move(system_reason)) {}

  std::string file;    // as the user names it; "." for the folder itself
  std::string what;    // empty when nothing failed
  std::string reason;  // the system's wording, or empty when the system gave none

  // The fault of a system call that failed with `error`.
  static Fault System(std::string file, std::string what, Error error) {
    return {std::move(file), std::move(what), ErrorText(error)};
  }
  // "cannot write: No space left on device", or "what" alone.
  std::string Text() const { return reason.empty() ? what : what + ": " + reason; }
  explicit operator bool() const { return !what.empty(); }
};

}  // namespace zentharo
