/*
 * Looks up each week file and notes, for either stream, the first week whose file is the very same
 * file, whatever name the stream was opened by. A week whose status cannot be read is skipped.
 */
#include "dialogue/output_check.h"

#include "core/week_files.h"

namespace zentharo {

StreamsInWeekFiles FindStreamsInWeekFiles(FileSystem& file_system,
                                          const std::optional<FileStatus>& output,
                                          const std::optional<FileStatus>& error) {
  StreamsInWeekFiles found;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    FileStatus status;
    if (file_system.Status(WeekFileName(week), &status) != 0) continue;
    if (found.output_week == 0 && output && output->SameFile(status)) found.output_week = week;
    if (found.error_week == 0 && error && error->SameFile(status)) found.error_week = week;
  }
  return found;
}

}  // namespace zentharo
