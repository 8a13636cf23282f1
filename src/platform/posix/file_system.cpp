#include "core/file_system.h"
#include "platform/arguments.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Which of the calls that not every POSIX system has this one offers, as
// the build found them: ZENTHARO_HAVE_RENAMEAT2, ZENTHARO_HAVE_RENAMEX_NP,
// ZENTHARO_HAVE_SYNC_FILE_RANGE, ZENTHARO_HAVE_F_FULLFSYNC,
// ZENTHARO_HAVE_OFD_LOCKS for record locks of an open file description, and
// ZENTHARO_HAVE_ST_MTIM or ZENTHARO_HAVE_ST_MTIMESPEC for the modification
// time in nanoseconds.

namespace zentharo {

std::string ErrorText(Error error) {
  const std::string reason = std::strerror(ErrorCode(error));
  if (CallOf(error) == SystemCall::kNone) return reason;
  return std::string(CallName(CallOf(error))) + ": " + reason;
}

namespace {

FileStatus FromStat(const struct stat& st) {
  FileStatus status;
  status.kind = S_ISREG(st.st_mode)   ? FileKind::kRegular
                : S_ISDIR(st.st_mode) ? FileKind::kDirectory
                                      : FileKind::kOther;
  status.size = static_cast<std::uint64_t>(st.st_size);
#if defined(ZENTHARO_HAVE_ST_MTIM)
  status.modified_ns = NanosecondsSince1970(static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                            static_cast<std::int64_t>(st.st_mtim.tv_nsec));
#elif defined(ZENTHARO_HAVE_ST_MTIMESPEC)  // macOS
  status.modified_ns = NanosecondsSince1970(static_cast<std::int64_t>(st.st_mtimespec.tv_sec),
                                            static_cast<std::int64_t>(st.st_mtimespec.tv_nsec));
#else  // whole seconds only
  status.modified_ns = NanosecondsSince1970(static_cast<std::int64_t>(st.st_mtime), 0);
#endif
  status.device = static_cast<std::uint64_t>(st.st_dev);
  status.inode = static_cast<std::uint64_t>(st.st_ino);
  return status;
}

// Runs `call` again while it is interrupted by a signal.
template <typename Call>
auto Retrying(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// Waits until the file's data and status are on the storage device.
// Puts what was written through `fd` on the storage device: with
// `data_only`, the data and what reading it back needs (such as the size),
// but not the times, where the system can leave them.
Error FlushDescriptor(int fd, bool data_only = false) {
#ifdef ZENTHARO_HAVE_F_FULLFSYNC
  // On macOS fsync only hands the data to the drive, which may keep it in
  // its cache; F_FULLFSYNC also empties that cache. Some file systems,
  // such as those shared over a network, refuse it: fsync is then the
  // best there is.
  if (Retrying([&] { return ::fcntl(fd, F_FULLFSYNC); }) == 0) return 0;
#endif
#if defined(ZENTHARO_HAVE_FDATASYNC)
  if (data_only) return Retrying([&] { return ::fdatasync(fd); }) == 0 ? 0 : errno;
#else
  (void)data_only;
#endif
  return Retrying([&] { return ::fsync(fd); }) == 0 ? 0 : errno;
}

// Whether `error`, from link(), says that the file system keeps one name
// per file, as FAT and exFAT do: Linux says EPERM, FUSE file systems
// without the call ENOSYS, macOS ENOTSUP.
bool NoSecondNames(Error error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS;
}

// Gives `to` to the file `from` only when no file has that name yet.
Error RenameWithoutReplacing(const char* from, const char* to) {
#if defined(ZENTHARO_HAVE_RENAMEAT2)
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return FailedIn(SystemCall::kRenameat2, errno);
#elif defined(ZENTHARO_HAVE_RENAMEX_NP)  // macOS
  if (::renamex_np(from, to, RENAME_EXCL) == 0) return 0;
  if (errno != ENOTSUP && errno != EINVAL) return FailedIn(SystemCall::kRenamexNp, errno);
#endif
  // A system or a file system without that kind of rename: a new link
  // fails when the name exists, and the old name is then dropped. A crash
  // in between leaves the file under both names, never under neither.
  if (::link(from, to) == 0) {
    return ::unlink(from) == 0 ? 0 : FailedIn(SystemCall::kUnlink, errno);
  }
  if (!NoSecondNames(errno)) return FailedIn(SystemCall::kLink, errno);
  // A file system where a file has one name only (FAT, exFAT). The caller
  // holds the folder lock, so no run of this program can make `to` between
  // the look and the rename: a name found absent stays absent.
  struct stat st;
  if (::lstat(to, &st) == 0) return FailedIn(SystemCall::kLstat, EEXIST);
  if (errno != ENOENT) return FailedIn(SystemCall::kLstat, errno);
  return ::rename(from, to) == 0 ? 0 : FailedIn(SystemCall::kRename, errno);
}

// The error of an open with O_NOFOLLOW that met a symbolic link, as Linux
// and macOS give it: FreeBSD says EMLINK and NetBSD EFTYPE, which no other
// failure of such an open gives.
Error NoFollowError(Error error) {
#ifdef EFTYPE
  if (error == EFTYPE) return ELOOP;
#endif
  return error == EMLINK ? ELOOP : error;
}

// A record lock on the first byte of the open file `fd`, exclusive or, for
// F_RDLCK, shared with other such locks, taken without waiting:
// EWOULDBLOCK when another holds one that it conflicts with. An open file
// description lock where the system has one, which is released only when
// this descriptor closes and which a second view of the folder in the same
// process does not share; otherwise a lock of the process, as POSIX has it.
Error LockFirstByte(int fd, short type = F_WRLCK) {
  struct flock range = {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  int result = -1;
#ifdef ZENTHARO_HAVE_OFD_LOCKS
  result = Retrying([&] { return ::fcntl(fd, F_OFD_SETLK, &range); });
  if (result != 0 && errno != EINVAL) {
    return errno == EACCES || errno == EAGAIN ? EWOULDBLOCK : FailedIn(SystemCall::kFcntl, errno);
  }
#endif
  if (result != 0) result = Retrying([&] { return ::fcntl(fd, F_SETLK, &range); });
  if (result == 0) return 0;
  // POSIX lets a lock held by another process be said either way.
  return errno == EACCES || errno == EAGAIN ? EWOULDBLOCK : FailedIn(SystemCall::kFcntl, errno);
}

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Error Status(FileStatus* status) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errno;
    *status = FromStat(st);
    return 0;
  }

  Error ReadAt(std::uint64_t offset, char* buffer, std::size_t length, std::size_t* done) override {
    const ssize_t n =
        Retrying([&] { return ::pread(fd_, buffer, length, static_cast<off_t>(offset)); });
    if (n < 0) return errno;
    *done = static_cast<std::size_t>(n);
    return 0;
  }

  Error WriteAt(std::uint64_t offset, const char* buffer, std::size_t length,
                std::size_t* done) override {
    const ssize_t n =
        Retrying([&] { return ::pwrite(fd_, buffer, length, static_cast<off_t>(offset)); });
    if (n < 0) return errno;
    *done = static_cast<std::size_t>(n);
    return 0;
  }

  void StartWriteback(std::uint64_t offset, std::uint64_t length) override {
#ifdef ZENTHARO_HAVE_SYNC_FILE_RANGE
    // A file system that cannot take the hint says so once and is not asked again.
    if (writeback_hints_ &&
        ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WRITE) != 0) {
      writeback_hints_ = false;
    }
#else
    // Without the call there is no hint to give: Flush writes everything.
    (void)offset;
    (void)length;
#endif
  }

  // Only what reading the data back needs: the times of the file are a
  // quick first look for the program, never what it relies on.
  Error Flush() override { return FlushDescriptor(fd_, /*data_only=*/true); }

  Error Close() override {
    const int fd = fd_;
    fd_ = -1;
    // On Linux the descriptor is released even when close reports EINTR,
    // so it is never retried.
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
#ifdef ZENTHARO_HAVE_SYNC_FILE_RANGE
  bool writeback_hints_ = true;
#endif
};

class PosixFileSystem final : public FileSystem {
 public:
  ~PosixFileSystem() override {
    if (lock_fd_ >= 0) ::close(lock_fd_);
    if (folder_fd_ >= 0) ::close(folder_fd_);
    if (shared_fd_ >= 0) ::close(shared_fd_);
    if (shared_lock_fd_ >= 0) ::close(shared_lock_fd_);
  }

  Error Open(const std::string& name, Access access, std::unique_ptr<File>* file) override {
    int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    switch (access) {
      case Access::kRead:
        flags |= O_RDONLY;
        break;
      case Access::kUpdate:
        flags |= O_RDWR;
        break;
      case Access::kOwn:
        flags |= O_RDWR | O_NOFOLLOW;
        break;
      case Access::kOwnRead:
        flags |= O_RDONLY | O_NOFOLLOW;
        break;
    }
    const int fd = Retrying([&] { return ::open(name.c_str(), flags); });
    if (fd < 0) {
      const bool own = access == Access::kOwn || access == Access::kOwnRead;
      return own ? NoFollowError(errno) : errno;
    }
    *file = std::make_unique<PosixFile>(fd);
    return 0;
  }

  // The entry of this folder that `name` leads to: `name` itself unless it
  // is a symbolic link, otherwise the last name that its links reach,
  // which must lie in this folder (EXDEV otherwise). That entry is then
  // opened from the folder with O_NOFOLLOW: a link put there since is
  // refused, never followed.
  Error OpenInFolder(const std::string& name, std::unique_ptr<File>* file) override {
    const int folder = folder_fd_ >= 0 ? folder_fd_ : AT_FDCWD;
    std::string entry = name;
    FileKind kind = FileKind::kOther;
    if (const Error error = EntryKind(name, &kind)) return error;
    if (kind == FileKind::kSymbolicLink) {
      bool here = false;
      if (const Error error = InThisFolder(name, &here)) return error;
      if (!here) return EXDEV;
      char* const resolved = ::realpath(name.c_str(), nullptr);
      if (resolved == nullptr) return errno;
      entry = resolved;
      std::free(resolved);
      entry.erase(0, entry.find_last_of('/') + 1);
    }
    const int fd = Retrying([&] {
      return ::openat(folder, entry.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    if (fd < 0) return NoFollowError(errno);
    *file = std::make_unique<PosixFile>(fd);
    return 0;
  }

  Error Create(const std::string& name, std::unique_ptr<File>* file) override {
    const int fd = Retrying([&] {
      return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                    0666);
    });
    if (fd < 0) return errno;
    *file = std::make_unique<PosixFile>(fd);
    return 0;
  }

  Error Status(const std::string& name, FileStatus* status) override {
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) return errno;
    *status = FromStat(st);
    return 0;
  }

  Error Rename(const std::string& from, const std::string& to, bool replace) override {
    if (replace) {
      return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : FailedIn(SystemCall::kRename, errno);
    }
    return RenameWithoutReplacing(from.c_str(), to.c_str());
  }

  Error Remove(const std::string& name) override {
    return ::unlink(name.c_str()) == 0 ? 0 : errno;
  }

  Error FlushFolder() override {
    const int fd = Retrying([] { return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return errno;
    const Error error = FlushDescriptor(fd);
    ::close(fd);
    return error;
  }

  bool FlushesAlongside() const override { return true; }
  bool SavesAlongside() const override { return true; }

  Error CurrentFolder(std::string* path) override {
    // $PWD names the folder as the user reached it, through any links,
    // when it still leads here.
    const char* pwd = std::getenv("PWD");
    struct stat named, here;
    if (pwd != nullptr && pwd[0] == '/' && ::stat(pwd, &named) == 0 && ::stat(".", &here) == 0 &&
        named.st_dev == here.st_dev && named.st_ino == here.st_ino) {
      *path = pwd;
      return 0;
    }
    char* const resolved = ::getcwd(nullptr, 0);
    if (resolved == nullptr) return errno;
    *path = resolved;
    std::free(resolved);
    return 0;
  }

  Error ProbeCreate() override {
    int fd = -1;
#if defined(ZENTHARO_HAVE_O_TMPFILE)
    // A file with no name: the folder must take a new entry for it to be
    // made, and it is gone once closed.
    fd = Retrying([] { return ::open(".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600); });
    if (fd >= 0) {
      ::close(fd);
      return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
#endif
    // A file system without such files: a name of this process's own,
    // removed at once.
    const std::string name = ".zentharo-probe-" + std::to_string(::getpid());
    fd = Retrying([&] {
      return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
    if (fd < 0) return errno;
    ::close(fd);
    return ::unlink(name.c_str()) == 0 ? 0 : errno;
  }

  // Two locks, both taken without waiting. The lock of every build: a
  // record lock on the first byte of .zentharo-lock, which Windows programs
  // (under wine too) take with LockFileEx and which NFS and SMB carry
  // between machines. And the folder's flock, which earlier versions of
  // this program took alone. The lock file stays in the folder: removing
  // it could let a run that has just opened it lock a file no longer there.
  Error LockFolder() override {
    if (folder_fd_ >= 0) return 0;
    const int fd = Retrying([] {
      return ::open(kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                    0666);
    });
    if (fd < 0) {
      const Error error = NoFollowError(errno);
      // A folder that takes no new file, with no lock file in it: no run
      // can write the journal there, so the flock alone is enough for the
      // run to find that out and say so.
      if ((error != EACCES && error != EPERM && error != EROFS) ||
          ::faccessat(AT_FDCWD, kLockName, F_OK, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        return FailedIn(SystemCall::kOpen, error);
      }
    } else if (const Error error = LockFirstByte(fd)) {
      ::close(fd);
      return error;
    }
    const int folder = Retrying([] { return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (folder < 0) {
      const Error error = errno;
      if (fd >= 0) ::close(fd);
      return FailedIn(SystemCall::kOpen, error);
    }
    // A folder that takes no flock (some network file systems) is still
    // held by the record lock; only a held flock keeps this run out.
    if (::flock(folder, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || fd < 0)) {
      const Error error = errno;
      ::close(folder);
      if (fd >= 0) ::close(fd);
      return error == EWOULDBLOCK ? EWOULDBLOCK : FailedIn(SystemCall::kFlock, error);
    }
    lock_fd_ = fd;
    folder_fd_ = folder;
    return 0;
  }

  // The same two locks, shared, and with no file made: a run that writes
  // has made .zentharo-lock, so where there is none no such run holds it.
  Error LockFolderShared() override {
    if (folder_fd_ >= 0 || shared_fd_ >= 0) return 0;
    const int lock = Retrying([] {
      return ::open(kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    if (lock < 0 && errno != ENOENT) return FailedIn(SystemCall::kOpen, NoFollowError(errno));
    if (lock >= 0) {
      if (const Error error = LockFirstByte(lock, F_RDLCK)) {
        ::close(lock);
        return error;
      }
    }
    const int fd = Retrying([] { return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0 || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
      const Error error = errno;
      if (fd >= 0) ::close(fd);
      if (lock >= 0) ::close(lock);
      return error == EWOULDBLOCK ? EWOULDBLOCK : FailedIn(fd < 0 ? SystemCall::kOpen : SystemCall::kFlock, error);
    }
    shared_fd_ = fd;
    shared_lock_fd_ = lock;
    return 0;
  }

  Error EntryKind(const std::string& name, FileKind* kind) override {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) return errno;
    *kind = S_ISREG(st.st_mode)   ? FileKind::kRegular
            : S_ISDIR(st.st_mode) ? FileKind::kDirectory
            : S_ISLNK(st.st_mode) ? FileKind::kSymbolicLink
                                  : FileKind::kOther;
    return 0;
  }

  Error InThisFolder(const std::string& name, bool* here) override {
    FileKind kind;
    if (const Error error = EntryKind(name, &kind)) return error;
    *here = true;
    if (kind != FileKind::kSymbolicLink) return 0;
    char* const resolved = ::realpath(name.c_str(), nullptr);
    if (resolved == nullptr) return errno;
    std::string folder(resolved);
    std::free(resolved);
    folder.erase(folder.find_last_of('/') + 1);
    struct stat there, cwd;
    if (::stat(folder.c_str(), &there) != 0 || ::stat(".", &cwd) != 0) return errno;
    *here = there.st_dev == cwd.st_dev && there.st_ino == cwd.st_ino;
    return 0;
  }

 private:
  int lock_fd_ = -1;         // .zentharo-lock, holding its record lock
  int folder_fd_ = -1;       // the folder, holding its flock
  int shared_fd_ = -1;       // the folder, holding the shared flock of LockFolderShared
  int shared_lock_fd_ = -1;  // .zentharo-lock where there is one, holding a shared record lock
};

}  // namespace

namespace platform {

Error ChangeFolder(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

}  // namespace platform

FileSystem& RealFileSystem() {
  static PosixFileSystem file_system;
  return file_system;
}

std::unique_ptr<FileSystem> NewRealFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace zentharo
