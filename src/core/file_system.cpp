// What every system's file system has in common.
#include <cerrno>
#include <cstdint>

#include "core/file_system.h"

namespace zentharo {

const char* CallName(SystemCall call) {
  switch (call) {
    // Leaves the switch for the empty string below, so the result is never null.
    case SystemCall::kNone: break;
    case SystemCall::kOpen: return "open";
    case SystemCall::kFcntl: return "fcntl";
    case SystemCall::kFlock: return "flock";
    case SystemCall::kLstat: return "lstat";
    case SystemCall::kLink: return "link";
    case SystemCall::kUnlink: return "unlink";
    case SystemCall::kRename: return "rename";
    case SystemCall::kRenameat2: return "renameat2";
    case SystemCall::kRenamexNp: return "renamex_np";
    case SystemCall::kCreateFile: return "CreateFileW";
    case SystemCall::kLockFileEx: return "LockFileEx";
    case SystemCall::kMoveFileEx: return "MoveFileExW";
  }
  return "";
}

std::int64_t NanosecondsSince1970(std::int64_t seconds, std::int64_t nanoseconds) {
  constexpr std::int64_t kPerSecond = 1000000000;
  constexpr std::int64_t kMostSeconds = INT64_MAX / kPerSecond;
  if (seconds >= 0) {
    if (seconds > kMostSeconds) return kTimeBeyondRange;
    const std::int64_t whole = seconds * kPerSecond;  // within the range, by the check above
    return whole > INT64_MAX - nanoseconds ? kTimeBeyondRange : whole + nanoseconds;
  }
  // Before 1970: the second after, less the nanoseconds still to it.
  if (seconds + 1 < -kMostSeconds) return kTimeBeforeRange;
  const std::int64_t after = (seconds + 1) * kPerSecond;
  const std::int64_t back = kPerSecond - nanoseconds;  // 1 to 10^9
  return after < INT64_MIN + back ? kTimeBeforeRange : after - back;
}

Error File::Kind(FileKind* kind) {
  FileStatus status;
  // On failure *kind keeps what the caller had in it, since the status goes to a local first.
  if (const Error error = Status(&status)) return error;
  *kind = status.kind;
  return 0;
}

// Where the system has no way to open an entry of the folder itself
// without following links, the name is checked and then opened.
Error FileSystem::OpenInFolder(const std::string& name, std::unique_ptr<File>* file) {
  bool here = true;
  if (const Error error = InThisFolder(name, &here)) return error;
  if (!here) return EXDEV;
  return Open(name, Access::kUpdate, file);
}

Error ReadFully(File& file, std::uint64_t offset, char* buffer, std::size_t length, bool* ended) {
  *ended = false;
  // A length of 0 makes no read and leaves *ended false, even at the end of the file.
  while (length > 0) {
    std::size_t done = 0;
    if (const Error error = file.ReadAt(offset, buffer, length, &done)) return error;
    // The length asked for is above 0 here, so no bytes means the file ends at offset. What
    // earlier rounds read stays in the buffer, but the caller isn't told how much.
    if (done == 0) {
      *ended = true;
      return 0;
    }
    // If 1000 of 4096 bytes came, the next round asks for 3096 at offset + 1000.
    offset += done;
    buffer += done;
    length -= done;
  }
  return 0;
}

Error WriteFully(File& file, std::uint64_t offset, const char* buffer, std::size_t length) {
  while (length > 0) {
    std::size_t done = 0;
    if (const Error error = file.WriteAt(offset, buffer, length, &done)) return error;
    // Without this, a write that moves nothing would be repeated forever with the same arguments.
    if (done == 0) return EIO;
    offset += done;
    buffer += done;
    length -= done;
  }
  return 0;
}

}  // namespace zentharo
