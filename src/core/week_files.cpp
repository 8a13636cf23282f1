#include "core/week_files.h"

#include <cerrno>

#include "core/text_rules.h"

namespace zentharo {

std::string WeekFileName(int week) { return "PWEEK-" + TwoDigitText(week); }

namespace {

FilePresence Absent(Cause::Found found) { return {0, Cause::Of(found)}; }
FilePresence Absent(Error error) { return {0, Cause::System(error)}; }

// Why `name` did not open for reading with `error`: what the entry is
// tells more than the error when it is no regular file.
FilePresence NotOpened(FileSystem& file_system, const std::string& name, Error error) {
  FileKind kind = FileKind::kOther;
  if (file_system.EntryKind(name, &kind) == 0) {
    if (kind == FileKind::kSymbolicLink && error == ENOENT) return Absent(Cause::Found::kDanglingLink);
    if (kind == FileKind::kDirectory) return Absent(Cause::Found::kDirectory);
    if (kind == FileKind::kOther) return Absent(Cause::Found::kNotRegular);
  }
  return Absent(error);
}

}  // namespace

FilePresence ProbeFile(FileSystem& file_system, const std::string& name) {
  std::unique_ptr<File> file;
  if (const Error error = file_system.Open(name, FileSystem::Access::kRead, &file)) {
    return NotOpened(file_system, name, error);
  }
  FileKind kind = FileKind::kOther;
  const Error error = file->Kind(&kind);
  file->Close();  // nothing was written, so a failed close changes no answer
  if (error) return Absent(error);
  if (kind == FileKind::kDirectory) return Absent(Cause::Found::kDirectory);
  if (kind != FileKind::kRegular) return Absent(Cause::Found::kNotRegular);
  return {1, {}};
}

}  // namespace zentharo
