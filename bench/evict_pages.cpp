// Drops files from the page cache, so that the next run reads them from
// the disk: each file is flushed, then its cached pages are let go.
//
//   evict_pages FILE...
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fdatasync(fd) != 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
      std::cerr << "evict_pages: " << argv[i] << ": " << std::strerror(errno) << '\n';
      status = 1;
    }
    if (fd >= 0) ::close(fd);
  }
  return status;
}
