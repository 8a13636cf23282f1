// The program's standard descriptors 0, 1 and 2 as each system gives them:
// whether one is open, the null device in place of a closed one, plain
// reads and writes, the file behind one, and whether it is a screen that
// can be cleared.
#pragma once

#include <cstddef>
#include <optional>

#include "core/file_system.h"

namespace zentharo::platform {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Whether descriptor `fd` is closed.
bool DescriptorClosed(int fd);

// Opens the null device (/dev/null, or NUL on Windows) on the closed
// descriptor `fd`, for reading when `for_reading`; every lower descriptor
// must be open. Leaves `fd` closed when the device cannot be opened.
void OpenNullDeviceAt(int fd, bool for_reading);

// Bytes go through `fd` as they are, with no translation of line ends
// (Windows would otherwise write CR LF for LF).
void UseBinaryMode(int fd);

// At most `length` bytes, going on after an interrupted call. The count
// moved, 0 at the end of input, or -1 with the reason in errno.
long ReadDescriptor(int fd, char* buffer, std::size_t length);
long WriteDescriptor(int fd, const char* buffer, std::size_t length);

// The identity (device and inode, or volume and file index) of the file
// that `fd` is open on, comparable with FileSystem::Status. Empty when the
// descriptor is closed or is no file of a disk.
std::optional<FileStatus> DescriptorFile(int fd);

// Whether writing to `fd` reaches a screen that clears at "ESC [ H ESC [ 2 J":
// a terminal whose TERM is set and is not "dumb", or a Windows console
// that takes those sequences (they are switched on for it here).
bool ScreenClears(int fd);

// The columns of the terminal or console window that `fd` writes to, or
// 0 when it writes elsewhere or they cannot be had.
std::size_t TerminalColumns(int fd);

}  // namespace zentharo::platform
