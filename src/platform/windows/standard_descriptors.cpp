#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>

#include "platform/standard_descriptors.h"
#include "platform/windows/file_identity.h"

namespace zentharo::platform {
namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

// A descriptor is closed when it has no handle behind it: the C runtime
// gives INVALID_HANDLE_VALUE, or -2 for a standard stream that the process
// was started without.
bool DescriptorClosed(int fd) {
  const intptr_t handle = ::_get_osfhandle(fd);
  return handle == -1 || handle == -2;
}

void OpenNullDeviceAt(int fd, bool for_reading) {
  const int opened = ::_open("NUL", (for_reading ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
  if (opened >= 0 && opened != fd) {
    ::_dup2(opened, fd);
    ::_close(opened);
  }
}

void UseBinaryMode(int fd) { ::_setmode(fd, _O_BINARY); }

long ReadDescriptor(int fd, char* buffer, std::size_t length) {
  const unsigned int take = length < INT_MAX ? static_cast<unsigned int>(length) : INT_MAX;
  return ::_read(fd, buffer, take);
}

long WriteDescriptor(int fd, const char* buffer, std::size_t length) {
  const unsigned int take = length < INT_MAX ? static_cast<unsigned int>(length) : INT_MAX;
  return ::_write(fd, buffer, take);
}

// The C runtime's fstat gives inode 0 for every file, so the identity comes
// from the handle, as the file system's Status gives it.
std::optional<FileStatus> DescriptorFile(int fd) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK) {
    return std::nullopt;
  }
  FileStatus status;
  if (!FileIdentity(handle, &status.device, &status.inode)) return std::nullopt;
  if (status.device == 0) {
    // The volume is not known (Wine's handles from its host system give
    // none). The week files it is compared with are those of the current
    // folder, so a file with the index of one of them is taken to be on
    // their volume: at worst the run refuses an output that is not a week
    // file, and writes nothing.
    const HANDLE folder = ::CreateFileW(
        L".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::uint64_t folder_index = 0;
    if (folder != INVALID_HANDLE_VALUE) {
      FileIdentity(folder, &status.device, &folder_index);
      ::CloseHandle(folder);
    }
  }
  return status;
}

// _isatty is true for NUL and for any character device, so only a handle
// that takes a console mode is a screen. The clear sequence needs the
// console's virtual terminal processing, which Windows 10 and later have;
// on an older console the screen is not cleared.
bool ScreenClears(int fd) {
  const HANDLE handle = HandleOf(fd);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return false;
  constexpr DWORD kVirtualTerminal = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
  return (mode & kVirtualTerminal) != 0 || ::SetConsoleMode(handle, mode | kVirtualTerminal);
}

std::size_t TerminalColumns(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(handle, &info)) return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

}  // namespace zentharo::platform
