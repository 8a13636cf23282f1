// Windows only: what names one file, as a device and an inode do on POSIX
// systems.
#pragma once

#include <cstdint>

namespace zentharo::platform {

// The volume's serial number and the file's index for the open file
// `handle` (a HANDLE); false when the system gives neither. The volume is
// 0 when the system does not say, as Wine does for a standard handle that
// it was given by the system it runs on.
bool FileIdentity(void* handle, std::uint64_t* volume, std::uint64_t* index);

}  // namespace zentharo::platform
