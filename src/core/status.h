// The program's one kind of failure: which file, what was being done, and
// the system's reason.
#pragma once

#include <string>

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

// A failure to report: the file it concerns, and what failed with the
// system's reason, such as "cannot write: No space left on device".
struct Fault {
  std::string file;
  std::string what;  // empty when nothing failed

  explicit operator bool() const { return !what.empty(); }
};

}  // namespace zentharo
