#include "core/week_files.h"

#include <cerrno>

#include "core/text_rules.h"

namespace zentharo {

std::string WeekFileName(int week) { return "PWEEK-" + TwoDigitText(week); }

namespace {

Fault Absent(const std::string& name, Cause::Found found) {
  return Fault::Found(name, Step::kOpen, found);
}
Fault Absent(const std::string& name, Error error) {
  return Fault::System(name, Step::kOpen, error);
}

// Why `name` did not open for reading with `error`: what the entry is
// tells more than the error when it is no regular file.
Fault NotOpened(FileSystem& file_system, const std::string& name, Error error) {
  FileKind kind = FileKind::kOther;
  if (file_system.EntryKind(name, &kind) == 0) {
    if (kind == FileKind::kSymbolicLink && error == ENOENT) return Absent(name, Cause::Found::kDanglingLink);
    if (kind == FileKind::kDirectory) return Absent(name, Cause::Found::kDirectory);
    if (kind == FileKind::kOther) return Absent(name, Cause::Found::kNotRegular);
  }
  return Absent(name, error);
}

}  // namespace

Fault ProbeFile(FileSystem& file_system, const std::string& name) {
  std::unique_ptr<File> file;
  if (const Error error = file_system.Open(name, FileSystem::Access::kRead, &file)) {
    return NotOpened(file_system, name, error);
  }
  FileKind kind = FileKind::kOther;
  const Error error = file->Kind(&kind);
  file->Close();  // nothing was written, so a failed close changes no answer
  if (error) return Absent(name, error);
  if (kind == FileKind::kDirectory) return Absent(name, Cause::Found::kDirectory);
  if (kind != FileKind::kRegular) return Absent(name, Cause::Found::kNotRegular);
  return {};
}

}  // namespace zentharo
