#include "weekset/held_weeks.h"

#include <cerrno>

namespace zentharo {

Error HeldWeeks::Hold(FileSystem& file_system, int week) {
  std::unique_ptr<File> file;
  if (const Error error = file_system.OpenInFolder(WeekFileName(week), &file)) return error;
  if (const Error error = file->Status(&held_[week])) {
    file->Close();
    return error;
  }
  if (files_[week] != nullptr) files_[week]->Close();
  files_[week] = std::move(file);
  return 0;
}

Error HeldWeeks::StatusOf(FileSystem& file_system, int week, FileStatus* status) const {
  if (!holds(week)) return file_system.Status(WeekFileName(week), status);
  *status = held_[week];
  return 0;
}

Fault HeldWeeks::CheckBeforeWrite(FileSystem& file_system, int week, File& file) const {
  const std::string name = WeekFileName(week);
  // The name first, then the held file itself, so that a write into it
  // that came after the name was looked at is still seen.
  FileStatus named;
  const Error error = file_system.Status(name, &named);
  if (error != 0 && error != ENOENT && error != ENOTDIR && error != ELOOP) {
    return Fault::System(name, Step::kReadStatus, error);
  }
  FileStatus now;
  if (const Error held_error = file.Status(&now)) {
    return Fault::System(name, Step::kReadStatus, held_error);
  }
  const FileStatus& held = held_[week];
  if (error != 0 || !named.SameFile(held) || !now.SameFile(held) || now.size != held.size ||
      now.modified_ns != held.modified_ns) {
    return Fault::Found(name, Step::kCheck, Cause::Found::kReplaced);
  }
  return {};
}

void HeldWeeks::CloseAll() {
  for (std::unique_ptr<File>& file : files_) {
    if (file != nullptr) file->Close();
    file.reset();
  }
}

}  // namespace zentharo
