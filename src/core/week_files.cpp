#include "core/week_files.h"

#include <cerrno>
#include <utility>

#include "core/text_rules.h"

namespace zentharo {

std::string WeekFileName(int week) { return "PWEEK-" + TwoDigitText(week); }

int FileExists(FileSystem& file_system, const std::string& name) {
  return ProbeFile(file_system, name).exists;
}

namespace {

FilePresence Absent(std::string reason) { return {0, std::move(reason)}; }

// Why `name` did not open for reading with `error`: what the entry is
// tells more than the error when it is no regular file.
FilePresence NotOpened(FileSystem& file_system, const std::string& name, Error error) {
  FileKind kind = FileKind::kOther;
  if (file_system.EntryKind(name, &kind) == 0) {
    if (kind == FileKind::kSymbolicLink && error == ENOENT) return Absent("dangling symbolic link");
    if (kind == FileKind::kDirectory) return Absent("is a directory");
    if (kind == FileKind::kOther) return Absent("not a regular file");
  }
  return Absent(ErrorText(error));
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
  if (error) return Absent(ErrorText(error));
  if (kind == FileKind::kDirectory) return Absent("is a directory");
  if (kind != FileKind::kRegular) return Absent("not a regular file");
  return {1, {}};
}

}  // namespace zentharo
