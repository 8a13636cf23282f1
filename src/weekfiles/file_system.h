// The file operations the program needs, behind a small interface so that
// tests can run against an in-memory folder and inject faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zentharo {

// An error code from <cerrno>; 0 means success.
using Error = int;

// The system's wording of an error code, as strerror gives it.
std::string ErrorText(Error error);

// kSymbolicLink comes only from FileSystem::EntryKind, which does not
// follow links; an open file is never one.
enum class FileKind { kRegular, kDirectory, kSymbolicLink, kOther };

// An open file. Every operation reports failure by its error code and
// never throws. Offsets are in bytes from the start of the file.
class File {
 public:
  virtual ~File() = default;

  virtual Error Kind(FileKind* kind) = 0;
  virtual Error Size(std::uint64_t* size) = 0;
  // On success *done is the number of bytes moved: at least one unless
  // `length` is 0 or, for a read, the file ends at `offset`. It may be
  // fewer than `length`.
  virtual Error ReadAt(std::uint64_t offset, char* buffer, std::size_t length,
                       std::size_t* done) = 0;
  virtual Error WriteAt(std::uint64_t offset, const char* buffer, std::size_t length,
                        std::size_t* done) = 0;
  // Returns once the file's data is on the storage device.
  virtual Error Flush() = 0;
  // Releases the file; the object may only be destroyed afterwards.
  // Destroying a file that was not closed closes it, ignoring errors.
  virtual Error Close() = 0;
};

class FileSystem {
 public:
  enum class Access {
    kRead,    // read only; never waits, even on a FIFO or a device
    kUpdate,  // read and write; the contents are kept
  };

  virtual ~FileSystem() = default;

  // Opens an existing file of the current directory. Never creates one.
  // On success *file holds the open file; on failure it is left empty.
  virtual Error Open(const std::string& name, Access access, std::unique_ptr<File>* file) = 0;
  // The kind of the entry `name` of the current directory itself: a
  // symbolic link gives kSymbolicLink, whatever it leads to. Opens nothing.
  virtual Error EntryKind(const std::string& name, FileKind* kind) = 0;
};

// The process's own current directory.
FileSystem& RealFileSystem();

// Read or write the whole range, going on after short transfers, and give
// the first error. ReadFully sets *ended, with no error, when the file ends
// before the range is filled; WriteFully gives EIO when a write moves nothing.
Error ReadFully(File& file, std::uint64_t offset, char* buffer, std::size_t length, bool* ended);
Error WriteFully(File& file, std::uint64_t offset, const char* buffer, std::size_t length);

}  // namespace zentharo
