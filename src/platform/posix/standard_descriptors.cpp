/*
 * Wraps POSIX calls on a descriptor number, keeping no state between calls; open, read and write
 * are repeated when a signal interrupts them, but not after other failures.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/standard_descriptors.h"

namespace zentharo::platform {

bool DescriptorClosed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

void OpenNullDeviceAt(int fd, bool for_reading) {
  int opened;
  do {
    opened = ::open("/dev/null", for_reading ? O_RDONLY : O_WRONLY);
  } while (opened < 0 && errno == EINTR);
  // open takes the lowest free number: with 0 open and 1 closed it gives 1, which must stay open.
  // Any other number is copied onto fd and then closed.
  if (opened >= 0 && opened != fd) {
    ::dup2(opened, fd);
    ::close(opened);
  }
}

void UseBinaryMode(int) {}

long ReadDescriptor(int fd, char* buffer, std::size_t length) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, length);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

long WriteDescriptor(int fd, const char* buffer, std::size_t length) {
  ssize_t n;
  do {
    n = ::write(fd, buffer, length);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

std::optional<FileStatus> DescriptorFile(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  FileStatus status;
  status.device = static_cast<std::uint64_t>(st.st_dev);
  status.inode = static_cast<std::uint64_t>(st.st_ino);
  return status;
}

bool ScreenClears(int fd) {
  // TERM stays set when output is redirected, so fd is tested first.
  if (!::isatty(fd)) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

std::size_t TerminalColumns(int fd) {
  struct winsize size = {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  // A terminal of unknown size reports 0 here, the same answer as a failure.
  return size.ws_col;
}

}  // namespace zentharo::platform
