// The program's one kind of failure: which file, what was being done, and
// the system's reason.
#pragma once

#include <string>
#include <utility>

namespace zentharo {

// An error code from <cerrno>; 0 means success.
using Error = int;

// The system call that failed, where one operation makes several: it rides
// in bits 16 to 23 of an Error, so that a message can name it. ErrorCode
// gives the code without it.
enum class SystemCall : int {
  kNone,
  kOpen,
  kFcntl,
  kFlock,
  kLstat,
  kLink,
  kUnlink,
  kRename,
  kRenameat2,
  kRenamexNp,
  kCreateFile,
  kLockFileEx,
  kMoveFileEx,
};

constexpr Error kCallBits = 0x00ff0000;

// `code` (an Error without a call) as the failure of `call`; 0 stays 0.
constexpr Error FailedIn(SystemCall call, Error code) {
  return code == 0 ? 0 : (code & ~kCallBits) | (static_cast<int>(call) << 16);
}
constexpr SystemCall CallOf(Error error) {
  return static_cast<SystemCall>((error & kCallBits) >> 16);
}
constexpr Error ErrorCode(Error error) { return error & ~kCallBits; }

// The call's own name, as its manual spells it ("link", "LockFileEx").
const char* CallName(SystemCall call);

// The system's wording of an error code, as strerror gives it, after the
// name of the call that failed when the error carries one:
// "link: Operation not permitted".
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
