// The file operations the program needs, behind a small interface so that
// tests can run against an in-memory folder, inject faults and crash it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/status.h"

namespace zentharo {

// kSymbolicLink comes only from FileSystem::EntryKind, which does not
// follow links; an open file is never one.
enum class FileKind { kRegular, kDirectory, kSymbolicLink, kOther };

// A modification time that 64 bits of nanoseconds since 1970 cannot hold,
// before 1677 or after 2262, is kept as one of these two bounds. No time
// compares as the same as a bound, not even the bound itself: a file dated
// that far away is never taken as unchanged by its time alone.
inline constexpr std::int64_t kTimeBeforeRange = INT64_MIN;
inline constexpr std::int64_t kTimeBeyondRange = INT64_MAX;

// The nanoseconds since 1970 of a time given as whole seconds since 1970
// and the nanoseconds past them (0 to 999,999,999), or the bound above on
// its side when they do not fit.
std::int64_t NanosecondsSince1970(std::int64_t seconds, std::int64_t nanoseconds);

// Whether the time holds a time, not one of the bounds.
constexpr bool TimeInRange(std::int64_t modified_ns) {
  return modified_ns != kTimeBeforeRange && modified_ns != kTimeBeyondRange;
}

// The file of the folder lock (see FileSystem::LockFolder).
inline constexpr char kLockName[] = ".zentharo-lock";

// What the program knows of a file besides its bytes.
struct FileStatus {
  FileKind kind = FileKind::kOther;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // last modification: NanosecondsSince1970
  std::uint64_t device = 0;      // device and inode together name the file,
  std::uint64_t inode = 0;       // whatever name it is reached by

  bool SameFile(const FileStatus& other) const {
    return device == other.device && inode == other.inode;
  }
};

// An open file. Every operation reports failure by its error code and
// never throws. Offsets are in bytes from the start of the file.
class File {
 public:
  virtual ~File() = default;

  virtual Error Status(FileStatus* status) = 0;
  Error Kind(FileKind* kind);
  // On success *done is the number of bytes moved: at least one unless
  // `length` is 0 or, for a read, the file ends at `offset`. It may be
  // fewer than `length`.
  virtual Error ReadAt(std::uint64_t offset, char* buffer, std::size_t length,
                       std::size_t* done) = 0;
  virtual Error WriteAt(std::uint64_t offset, const char* buffer, std::size_t length,
                        std::size_t* done) = 0;
  // Asks the system to start writing the range to the storage device now,
  // without waiting for it. Only a hint: Flush is what makes data durable.
  virtual void StartWriteback(std::uint64_t /*offset*/, std::uint64_t /*length*/) {}
  // Returns once the file's data, and its size, are on the storage device.
  // Its modification time may not be yet.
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
    kOwn,     // read and write a file of the program's own; a symbolic
              // link is refused (ELOOP), never followed
    kOwnRead, // read only a file of the program's own; a symbolic link is
              // refused (ELOOP), never followed
  };

  virtual ~FileSystem() = default;

  // Opens an existing file of the current directory. Never creates one.
  // On success *file holds the open file; on failure it is left empty.
  virtual Error Open(const std::string& name, Access access, std::unique_ptr<File>* file) = 0;
  // Opens for reading and writing, its contents kept, the existing file
  // that `name` leads to in the current directory, reached from the folder
  // and never through a symbolic link: where `name` is a link, the name of
  // this folder it leads to is found first, and that entry is opened with
  // links refused (ELOOP), so that a link put in its place meanwhile is
  // never followed. EXDEV when `name` leads to a file of another folder.
  virtual Error OpenInFolder(const std::string& name, std::unique_ptr<File>* file);
  // Creates `name` empty for reading and writing, with the permissions
  // 0666 less the umask. Fails with EEXIST when the name exists in any
  // form, a symbolic link included; never writes over anything.
  virtual Error Create(const std::string& name, std::unique_ptr<File>* file) = 0;
  // The status of the file `name` leads to, following symbolic links.
  virtual Error Status(const std::string& name, FileStatus* status) = 0;
  // Gives the file `from` the name `to`. When `replace` is false and `to`
  // exists, fails with EEXIST and changes nothing; when true, an existing
  // `to` is replaced in one step. A failure names the call that failed
  // (CallOf; ErrorCode gives the code). Where the file system keeps one
  // name per file (FAT, exFAT) and has no rename that refuses an existing
  // name, `to` is looked for and, found absent, given by a plain rename:
  // without replacing, call it only while holding the folder lock, so
  // that no other run can make `to` in between.
  virtual Error Rename(const std::string& from, const std::string& to, bool replace) = 0;
  // Removes the name; a symbolic link is removed, not what it leads to.
  virtual Error Remove(const std::string& name) = 0;
  // Returns once the names created, renamed and removed so far in the
  // current directory are on the storage device.
  virtual Error FlushFolder() = 0;
  // Takes an exclusive lock on the current directory for as long as this
  // object lives, shared with no other holder: the lock of every build of
  // the program, a byte-range lock on the file `.zentharo-lock` of the
  // folder, made if missing and left in place. On POSIX systems also the
  // folder's flock, which earlier versions took alone. Never waits.
  // EWOULDBLOCK (without a call) when another process holds either lock;
  // a lock file that is there but not in use never gives it. Any other
  // failure concerns `.zentharo-lock` and names its call: kOpen or
  // kCreateFile when the file cannot be opened (EACCES for a file this
  // user may not write), kFcntl or kLockFileEx when it cannot be locked.
  // A folder that takes no new file and has no lock file gets only what
  // can be had there (the flock; nothing on Windows) and succeeds: no run
  // can write a journal in it, which ProbeCreate then tells.
  virtual Error LockFolder() = 0;
  // For a process that only reads the folder: EWOULDBLOCK when another
  // process holds LockFolder's lock now; never waits, and creates, writes
  // and removes nothing. Where the system can lock the folder itself, a
  // shared lock is then held for as long as the process runs, so that no
  // LockFolder of another process succeeds meanwhile; elsewhere it only
  // finds out.
  virtual Error LockFolderShared() = 0;
  // The kind of the entry `name` of the current directory itself: a
  // symbolic link gives kSymbolicLink, whatever it leads to. Opens nothing.
  virtual Error EntryKind(const std::string& name, FileKind* kind) = 0;
  // Whether the file that `name` leads to, through any symbolic links, has
  // its entry in the current directory. A name that is not a symbolic link
  // always does.
  virtual Error InThisFolder(const std::string& name, bool* here) = 0;
  // The absolute path of the current directory, as the user would type it.
  virtual Error CurrentFolder(std::string* path) = 0;
  // Whether a file can be created in the current directory now. The file
  // made to find out is removed at once and never shows under any name
  // that another program could see or that a crash could leave behind.
  virtual Error ProbeCreate() = 0;
  // Whether one file may be flushed on a thread of its own while other
  // files are read and written. Otherwise a flush is done on the thread
  // that waits for it.
  virtual bool FlushesAlongside() const { return false; }
  // Whether several open files may be read on threads of their own at
  // once, while one other file is written at different places from them.
  virtual bool SavesAlongside() const { return false; }
};

// The process's own current directory.
FileSystem& RealFileSystem();
// Another view of the current directory with a folder lock of its own, as
// a second run would have: RealFileSystem is the program's.
std::unique_ptr<FileSystem> NewRealFileSystem();

// Read or write the whole range, going on after short transfers, and give
// the first error. ReadFully sets *ended, with no error, when the file ends
// before the range is filled; WriteFully gives EIO when a write moves nothing.
Error ReadFully(File& file, std::uint64_t offset, char* buffer, std::size_t length, bool* ended);
Error WriteFully(File& file, std::uint64_t offset, const char* buffer, std::size_t length);

}  // namespace zentharo
