#include "weekfiles/week_files.h"

#include "weekfiles/text_rules.h"

namespace zentharo {

std::string WeekFileName(int week) { return "PWEEK-" + TwoDigitText(week); }

int FileExists(FileSystem& file_system, const std::string& name) {
  std::unique_ptr<File> file;
  if (file_system.Open(name, FileSystem::Access::kRead, &file) != 0) return 0;
  FileKind kind = FileKind::kOther;
  const bool regular = file->Kind(&kind) == 0 && kind == FileKind::kRegular;
  file->Close();  // nothing was written, so a failed close changes no answer
  return regular ? 1 : 0;
}

}  // namespace zentharo
