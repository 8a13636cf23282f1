/*
 * Carries out the File and FileSystem interfaces with POSIX calls and hands failures back as errno
 * values. Open makes a file object that owns its descriptor until Close or destruction.
 * Interrupted opens, transfers and flushes are retried here, while a short transfer is passed on
 * as it is. ReadFully and WriteFully work on any File and loop until the range is done.
 */
#include "weekfiles/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zentharo {

std::string ErrorText(Error error) { return std::strerror(error); }

namespace {

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Error Kind(FileKind* kind) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errno;
    *kind = S_ISREG(st.st_mode)   ? FileKind::kRegular
            : S_ISDIR(st.st_mode) ? FileKind::kDirectory
                                  : FileKind::kOther;
    return 0;
  }

  Error Size(std::uint64_t* size) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errno;
    *size = static_cast<std::uint64_t>(st.st_size);
    return 0;
  }

  Error ReadAt(std::uint64_t offset, char* buffer, std::size_t length, std::size_t* done) override {
    ssize_t n;
    do {
      // pread takes the offset as an argument and leaves the descriptor's position alone, so
      // transfers need no seek and no order among them.
      n = ::pread(fd_, buffer, length, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    *done = static_cast<std::size_t>(n);
    return 0;
  }

  Error WriteAt(std::uint64_t offset, const char* buffer, std::size_t length,
                std::size_t* done) override {
    ssize_t n;
    do {
      n = ::pwrite(fd_, buffer, length, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    *done = static_cast<std::size_t>(n);
    return 0;
  }

  Error Flush() override {
    int rc;
    do {
      // fdatasync may skip metadata that reading the data back does not need, such as the
      // modification time.
      rc = ::fdatasync(fd_);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
  }

  Error Close() override {
    const int fd = fd_;
    // Forgotten before the close, so that the destructor does not close the same number again once
    // another open has been given it.
    fd_ = -1;
    // On Linux the descriptor is released even when close reports EINTR,
    // so it is never retried.
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

class PosixFileSystem final : public FileSystem {
 public:
  Error Open(const std::string& name, Access access, std::unique_ptr<File>* file) override {
    const int mode = access == Access::kRead ? O_RDONLY : O_RDWR;
    int fd;
    do {
      // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, O_NOCTTY keeps a terminal
      // from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs
      // started by exec.
      fd = ::open(name.c_str(), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    *file = std::make_unique<PosixFile>(fd);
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
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem file_system;
  return file_system;
}

Error ReadFully(File& file, std::uint64_t offset, char* buffer, std::size_t length, bool* ended) {
  *ended = false;
  while (length > 0) {
    std::size_t done = 0;
    if (const Error error = file.ReadAt(offset, buffer, length, &done)) return error;
    // The buffer past the end of the file is left as it was.
    if (done == 0) {
      *ended = true;
      return 0;
    }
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
    // Without this, a write that moves nothing would be tried forever.
    if (done == 0) return EIO;
    offset += done;
    buffer += done;
    length -= done;
  }
  return 0;
}

}  // namespace zentharo
