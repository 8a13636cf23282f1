// How the layers below the dialogue say that something failed. The system
// calls (platform/, through the FileSystem seam of core/) give an Error,
// the system's code. Every layer above them gives a Fault: which file, the
// step that failed on it, and why, as facts for the dialogue to word. Two
// findings that stop a run before it writes say more than one step's
// failure: why a pass may not begin (weekset's Refusal) and why the
// journal cannot be used (journal's JournalDamage); where a file failed
// one of their checks, each holds its Fault. What a step found that is no
// failure (a header's problem, a mark torn, no journal there) is told by
// the result of its own function. A function that can fail gives the
// Fault as its result, false to go on, and what else it gives through
// its out-parameters or a small result that holds the Fault beside it
// (a week landed after its flush); none leaves a failure in a member for
// its caller to ask for after.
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

// Why something failed, or why a file is not what was needed: the
// system's error code, or what the program found there instead.
struct Cause {
  enum class Found : unsigned char {
    kSystemError,   // `error` says why
    kDirectory,     // the name is a folder
    kNotRegular,    // a FIFO, a device, a socket or the like
    kDanglingLink,  // a symbolic link to nothing
    kInTheWay,      // something that is not a folder stands at the name
    kCutShort,      // the file ends before the part that was to be read
    kFailsChecksum, // the part read fails its checksum
    kFewerRecords,  // a week file holds fewer records than its saved hours
    kNoRoom,        // the journal holds as many conversions as it can
    kHoursNotSaved, // the journal lacks the saved hours of `week`
    kReplaced,      // the week file was replaced or changed by another program
                    // between the checks and its first write
  } found = Found::kSystemError;
  Error error = 0;  // with kSystemError

  static Cause System(Error error) { return {Found::kSystemError, error}; }
  static Cause Of(Found found) { return {found, 0}; }
};

// What was being done to a file when it failed.
enum class Step : unsigned char {
  kNone,              // nothing failed
  kOpen,              // open it for reading
  kOpenForUpdate,     // open it for reading and writing, creating nothing
  kCreateTemporary,   // create the journal's temporary file
  kRead,
  kReadStatus,        // learn its size, time and kind
  kWrite,
  kFlush,             // bring what was written to the disk
  kClose,
  kRenameTemporary,   // give the journal's temporary file the journal's name
  kRemove,
  kFollowLink,        // learn where its symbolic link leads
  kFlushFolder,       // bring the folder's entries to the disk
  kCheck,             // see that it is what the step after needs
};

// The program's one shape of failure above the system calls: the file it
// concerns, the step that failed, and why. Every layer above them gives
// its failures so, as facts; the dialogue words them ("PWEEK-07: cannot open for
// update: Permission denied"). A Fault that is false is success.
struct Fault {
  std::string file;  // as the user names it; "." for the folder itself
  Step step = Step::kNone;
  Cause cause;
  int week = 0;  // the week file whose part of `file` failed, where it tells more

  // The failure of `step` on `file` with the system's `error`.
  static Fault System(std::string file, Step step, Error error) {
    return {std::move(file), step, Cause::System(error)};
  }
  // The failure of `step` on `file` for what was found there.
  static Fault Found(std::string file, Step step, Cause::Found found) {
    return {std::move(file), step, Cause::Of(found)};
  }
  explicit operator bool() const { return step != Step::kNone; }
};

}  // namespace zentharo
