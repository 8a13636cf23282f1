// The file system of Windows, with the promises of FileSystem and File.
//
// Errors are error codes of <cerrno> where the program tells them apart
// (ENOENT, EEXIST, ELOOP, EISDIR, EWOULDBLOCK, ...); any other failure keeps
// the system's own code, and ErrorText gives the system's wording of it.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/windows/file_identity.h"
#include "core/file_system.h"
#include "platform/arguments.h"

namespace zentharo {
namespace {

// A Windows error code that has no <cerrno> counterpart, kept as it is.
constexpr Error kSystemError = 0x40000000;

Error FromSystem(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return kSystemError | static_cast<Error>(code & 0xffff);
  }
}

Error LastError() { return FromSystem(::GetLastError()); }

// The names the program uses are its own and ASCII, but any name is taken
// as UTF-8.
std::wstring Wide(const std::string& name) {
  if (name.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(),
                        length);
  return wide;
}

std::string Utf8(const wchar_t* text, std::size_t length) {
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), bytes, nullptr,
                        nullptr);
  return utf8;
}

// Whether a reparse point of this tag stands for another name, as a
// symbolic link and a junction do; other tags (cloud files, deduplicated
// files) are still the file itself.
bool IsLinkTag(DWORD tag) { return (tag & 0x20000000) != 0; }

// A rename or a delete can meet a file that an indexer or a virus scanner
// has open for a moment: it is tried again a few times, for at most about
// a third of a second, as well-behaved tools do.
template <typename Call>
BOOL RetryingWhileShared(Call call) {
  DWORD pause_ms = 10;
  for (int attempt = 0;; ++attempt) {
    if (call()) return TRUE;
    const DWORD code = ::GetLastError();
    if (attempt == 5 || (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED &&
                         code != ERROR_LOCK_VIOLATION)) {
      return FALSE;
    }
    ::Sleep(pause_ms);
    pause_ms *= 2;
    ::SetLastError(code);
  }
}

std::int64_t UnixNanoseconds(const FILETIME& time) {
  // FILETIME counts 100 ns since 1601; 1970 is 11644473600 s later.
  // Windows keeps times up to 2^63 - 1 ticks.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  if (ticks > static_cast<std::uint64_t>(INT64_MAX)) return kTimeBeyondRange;
  constexpr std::int64_t kPerSecond = 10000000;
  const std::int64_t since_1970 = static_cast<std::int64_t>(ticks) - 116444736000000000;
  std::int64_t seconds = since_1970 / kPerSecond, rest = since_1970 % kPerSecond;
  if (rest < 0) {
    rest += kPerSecond;
    seconds -= 1;
  }
  return NanosecondsSince1970(seconds, rest * 100);
}

}  // namespace

namespace platform {

// FileIdInfo (Windows 8 and later) holds the index in 128 bits, as ReFS
// needs; on NTFS its low half is the index of BY_HANDLE_FILE_INFORMATION,
// which Windows 7 gives instead.
bool FileIdentity(void* handle, std::uint64_t* volume, std::uint64_t* index) {
  FILE_ID_INFO id;
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    std::uint64_t low, high;
    std::memcpy(&low, id.FileId.Identifier, sizeof low);
    std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
    *volume = id.VolumeSerialNumber;
    *index = low ^ high;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(handle, &information)) return false;
  *volume = information.dwVolumeSerialNumber;
  *index =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return true;
}

}  // namespace platform

namespace {

Error StatusOf(HANDLE handle, FileStatus* status) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(handle, &information)) return LastError();
  const DWORD type = ::GetFileType(handle);
  status->kind = type != FILE_TYPE_DISK                                      ? FileKind::kOther
                 : (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kDirectory
                                                                             : FileKind::kRegular;
  status->size =
      (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  status->modified_ns = UnixNanoseconds(information.ftLastWriteTime);
  // The volume's serial number and the file's index name one file
  // whatever name it is reached by, as a device and an inode do.
  if (!platform::FileIdentity(handle, &status->device, &status->inode)) return LastError();
  return 0;
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED overlapped = {};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

// One transfer moves at most 1 GiB, well within a DWORD.
DWORD Portion(std::size_t length) {
  return static_cast<DWORD>(length < (1u << 30) ? length : (1u << 30));
}

class WindowsFile final : public File {
 public:
  explicit WindowsFile(HANDLE handle) : handle_(handle) {}
  ~WindowsFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }

  Error Status(FileStatus* status) override { return StatusOf(handle_, status); }

  Error ReadAt(std::uint64_t offset, char* buffer, std::size_t length, std::size_t* done) override {
    OVERLAPPED at = At(offset);
    DWORD moved = 0;
    if (!::ReadFile(handle_, buffer, Portion(length), &moved, &at)) {
      if (::GetLastError() != ERROR_HANDLE_EOF) return LastError();
      moved = 0;
    }
    *done = moved;
    return 0;
  }

  Error WriteAt(std::uint64_t offset, const char* buffer, std::size_t length,
                std::size_t* done) override {
    OVERLAPPED at = At(offset);
    DWORD moved = 0;
    if (!::WriteFile(handle_, buffer, Portion(length), &moved, &at)) return LastError();
    *done = moved;
    return 0;
  }

  // Writes out the file's data and its metadata (size, times) and asks the
  // drive to empty its cache.
  Error Flush() override { return ::FlushFileBuffers(handle_) ? 0 : LastError(); }

  Error Close() override {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return ::CloseHandle(handle) ? 0 : LastError();
  }

 private:
  HANDLE handle_;
};

// Other programs may read, write, rename and delete a file while it is
// open here, as on POSIX systems.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The lock's own file in the folder; see LockFolder.
const std::wstring kLockFile = Wide(kLockName);

// The error of a CreateFileW of `wide` that has just failed. A folder may
// refuse to be opened for writing at all.
Error OpenFailure(const std::wstring& wide, bool reads_only) {
  const DWORD code = ::GetLastError();
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !reads_only) {
    return EISDIR;
  }
  return FromSystem(code);
}

// What makes the file open at `handle` unfit to be handed out: a folder,
// where `folder_unfit`, or a link, where `own`. 0 when it is fit.
Error Unfit(HANDLE handle, bool folder_unfit, bool own) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(handle, &information)) return LastError();
  if (folder_unfit && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return EISDIR;
  }
  if (own && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
        IsLinkTag(tag.ReparseTag)) {
      return ELOOP;
    }
  }
  return 0;
}

class WindowsFileSystem final : public FileSystem {
 public:
  ~WindowsFileSystem() override {
    if (lock_ != INVALID_HANDLE_VALUE) ::CloseHandle(lock_);
    if (shared_lock_ != INVALID_HANDLE_VALUE) ::CloseHandle(shared_lock_);
  }

  Error Open(const std::string& name, Access access, std::unique_ptr<File>* file) override {
    const std::wstring wide = Wide(name);
    const bool own = access == Access::kOwn || access == Access::kOwnRead;
    const bool reads_only = access == Access::kRead || access == Access::kOwnRead;
    const DWORD rights = reads_only ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // Folders open too, for Unfit to tell apart; an own file is opened as
    // the link itself when it is one.
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (own) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE handle =
        ::CreateFileW(wide.c_str(), rights, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return OpenFailure(wide, reads_only);
    auto opened = std::make_unique<WindowsFile>(handle);
    // Only a plain reading takes a folder.
    if (const Error error = Unfit(handle, access != Access::kRead, own)) return error;
    *file = std::move(opened);
    return 0;
  }

  Error Create(const std::string& name, std::unique_ptr<File>* file) override {
    // CREATE_NEW fails for any existing name, a link included, whether or
    // not it leads anywhere.
    const HANDLE handle =
        ::CreateFileW(Wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    *file = std::make_unique<WindowsFile>(handle);
    return 0;
  }

  Error Status(const std::string& name, FileStatus* status) override {
    const HANDLE handle =
        ::CreateFileW(Wide(name).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    const Error error = StatusOf(handle, status);
    ::CloseHandle(handle);
    return error;
  }

  // MOVEFILE_WRITE_THROUGH: MoveFileExW returns only once the new name is
  // on the disk. Without MOVEFILE_REPLACE_EXISTING an existing `to` makes
  // it fail and nothing changes.
  Error Rename(const std::string& from, const std::string& to, bool replace) override {
    const std::wstring wide_from = Wide(from), wide_to = Wide(to);
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (RetryingWhileShared(
            [&] { return ::MoveFileExW(wide_from.c_str(), wide_to.c_str(), flags); })) {
      return 0;
    }
    return FailedIn(SystemCall::kMoveFileEx, LastError());
  }

  // A link is removed as a name of its own. A file that another program
  // has open with delete sharing stays visible, pending its deletion,
  // until that program closes it.
  Error Remove(const std::string& name) override {
    const std::wstring wide = Wide(name);
    return RetryingWhileShared([&] { return ::DeleteFileW(wide.c_str()); }) ? 0 : LastError();
  }

  // Windows has no flush of a folder. Every rename the program makes
  // durable goes through MOVEFILE_WRITE_THROUGH, which returns once the
  // rename is on the disk; a created file's name is in the volume's
  // metadata, which the flush of the file itself writes out on NTFS. On
  // FAT a name may still be lost in a power cut after its file was
  // flushed; the journal then counts as never written.
  Error FlushFolder() override { return 0; }

  bool FlushesAlongside() const override { return true; }

  // A folder cannot be locked itself, so the lock is on the first byte of
  // a file of the folder, .zentharo-lock, with LockFileEx: the lock every
  // build takes (POSIX builds with fcntl), which wine passes on to Linux
  // programs and SMB servers to the other machines of a share. The file is
  // opened with full sharing, so that any run can open it to try the lock;
  // the lock ends with its handle, also when the process is killed. The
  // file stays in the folder: deleting it could let a run that has just
  // opened it lock a file that no longer has its name.
  Error LockFolder() override {
    if (lock_ != INVALID_HANDLE_VALUE) return 0;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0;; ++attempt) {
      handle = ::CreateFileW(kLockFile.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
      if (handle != INVALID_HANDLE_VALUE) break;
      const DWORD code = ::GetLastError();
      // The lock of an earlier version of this program, held open with no
      // sharing at all.
      if (code == ERROR_SHARING_VIOLATION) return EWOULDBLOCK;
      // Denied: a file that this user may not write (read-only, or another
      // user's), or the lock file of an earlier version being deleted as
      // its run ends, which a few short waits outlast.
      if (code != ERROR_ACCESS_DENIED || attempt == 5) {
        // A folder that takes no new file, with no lock file in it: no
        // run can write the journal there, as ProbeCreate will say.
        if (code == ERROR_ACCESS_DENIED && ::GetFileAttributesW(kLockFile.c_str()) == INVALID_FILE_ATTRIBUTES &&
            ::GetLastError() == ERROR_FILE_NOT_FOUND) {
          return 0;
        }
        return FailedIn(SystemCall::kCreateFile, FromSystem(code));
      }
      ::Sleep(20);
    }
    OVERLAPPED first_byte = At(0);
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &first_byte)) {
      const DWORD code = ::GetLastError();
      ::CloseHandle(handle);
      if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return EWOULDBLOCK;
      return FailedIn(SystemCall::kLockFileEx, FromSystem(code));
    }
    lock_ = handle;
    return 0;
  }

  // A shared lock on the same byte, with no file made: a run that writes
  // has made .zentharo-lock, so where there is none no such run holds it.
  Error LockFolderShared() override {
    if (lock_ != INVALID_HANDLE_VALUE || shared_lock_ != INVALID_HANDLE_VALUE) return 0;
    const HANDLE handle = ::CreateFileW(kLockFile.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_FILE_NOT_FOUND) return 0;
      // The lock of an earlier version of this program, held open with no
      // sharing at all.
      if (code == ERROR_SHARING_VIOLATION) return EWOULDBLOCK;
      return FailedIn(SystemCall::kCreateFile, FromSystem(code));
    }
    OVERLAPPED first_byte = At(0);
    if (!::LockFileEx(handle, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first_byte)) {
      const DWORD code = ::GetLastError();
      ::CloseHandle(handle);
      if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return EWOULDBLOCK;
      return FailedIn(SystemCall::kLockFileEx, FromSystem(code));
    }
    shared_lock_ = handle;
    return 0;
  }

  Error EntryKind(const std::string& name, FileKind* kind) override {
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(Wide(name).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return LastError();
    ::FindClose(search);
    // For a reparse point the search gives its tag in dwReserved0.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLinkTag(found.dwReserved0)) {
      *kind = FileKind::kSymbolicLink;
    } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      *kind = FileKind::kDirectory;
    } else {
      *kind = FileKind::kRegular;
    }
    return 0;
  }

  Error InThisFolder(const std::string& name, bool* here) override {
    FileKind kind;
    if (const Error error = EntryKind(name, &kind)) return error;
    *here = true;
    if (kind != FileKind::kSymbolicLink) return 0;
    std::wstring target, folder;
    if (const Error error = FinalPath(Wide(name).c_str(), &target)) return error;
    if (const Error error = FinalPath(L".", &folder)) return error;
    const std::size_t slash = target.find_last_of(L'\\');
    const std::wstring parent = slash == std::wstring::npos ? L"" : target.substr(0, slash);
    // Names are compared as the file system does: without regard to case.
    *here = ::CompareStringOrdinal(parent.c_str(), static_cast<int>(parent.size()), folder.c_str(),
                                   static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
    return 0;
  }

  Error CurrentFolder(std::string* path) override {
    const DWORD length = ::GetCurrentDirectoryW(0, nullptr);
    if (length == 0) return LastError();
    std::wstring wide(length, L'\0');
    const DWORD written = ::GetCurrentDirectoryW(length, wide.data());
    if (written == 0 || written >= length) return LastError();
    *path = Utf8(wide.data(), written);
    return 0;
  }

  // A hidden file of this process's own, deleted as its handle closes.
  Error ProbeCreate() override {
    const std::wstring name = L".zentharo-probe-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE handle = ::CreateFileW(
        name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    ::CloseHandle(handle);
    return 0;
  }

 private:
  // The full path of what `name` leads to, through any links.
  static Error FinalPath(const wchar_t* name, std::wstring* path) {
    const HANDLE handle =
        ::CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer, MAX_PATH * 4, 0);
    const Error error = length == 0 || length >= MAX_PATH * 4 ? LastError() : 0;
    ::CloseHandle(handle);
    if (error == 0) path->assign(buffer, length);
    return error;
  }

  HANDLE lock_ = INVALID_HANDLE_VALUE;         // .zentharo-lock, holding its exclusive lock
  HANDLE shared_lock_ = INVALID_HANDLE_VALUE;  // .zentharo-lock, holding the shared lock of LockFolderShared
};

}  // namespace

std::string ErrorText(Error error) {
  if (CallOf(error) != SystemCall::kNone) {
    return std::string(CallName(CallOf(error))) + ": " + ErrorText(ErrorCode(error));
  }
  if ((error & kSystemError) == 0) return std::strerror(error);
  const DWORD code = static_cast<DWORD>(error & ~kSystemError);
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = length > 0 ? Utf8(text, length) : "";
  ::LocalFree(text);
  // The system's sentences end in a period and a line end; the program
  // puts the reason inside its own sentence.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "Windows error " + std::to_string(code) : reason;
}

namespace platform {

Error ChangeFolder(const std::string& path) {
  return ::SetCurrentDirectoryW(Wide(path).c_str()) ? 0 : LastError();
}

}  // namespace platform

FileSystem& RealFileSystem() {
  static WindowsFileSystem file_system;
  return file_system;
}

std::unique_ptr<FileSystem> NewRealFileSystem() { return std::make_unique<WindowsFileSystem>(); }

}  // namespace zentharo
