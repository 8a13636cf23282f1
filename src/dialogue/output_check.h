// A week file must never receive the program's own messages, as
// `zentharo >> PWEEK-17` would make it.
#pragma once

#include <optional>

#include "core/file_system.h"

namespace zentharo {

struct StreamsInWeekFiles {
  int output_week = 0;  // the week file that standard output writes into, or 0
  int error_week = 0;   // the same for standard error
};

// Compares the files behind standard output and standard error (empty when
// a stream is not open) with the week files of the folder.
StreamsInWeekFiles FindStreamsInWeekFiles(FileSystem& file_system,
                                          const std::optional<FileStatus>& output,
                                          const std::optional<FileStatus>& error);

}  // namespace zentharo
