// The week files a pass writes, each opened once, at the last checks before
// the first write, and held open until its last write: every read of its
// hours and every write of the pass then reaches the file that the checks
// saw, whatever its name leads to meanwhile.
#pragma once

#include <memory>
#include <string>

#include "core/file_system.h"
#include "core/week_files.h"

namespace zentharo {

class HeldWeeks {
 public:
  HeldWeeks() = default;
  HeldWeeks(const HeldWeeks&) = delete;
  HeldWeeks& operator=(const HeldWeeks&) = delete;
  ~HeldWeeks() { CloseAll(); }

  // Opens week file `week` for update from the folder, never through a
  // link (FileSystem::OpenInFolder), and holds it with its status as it
  // then is. The error of the open or of the status; nothing is held then.
  Error Hold(FileSystem& file_system, int week);
  bool holds(int week) const { return files_[week] != nullptr; }
  // The held file of `week`; only while holds(week).
  File& file(int week) const { return *files_[week]; }
  // The status of `week` as it was held; as its name gives it now where
  // it is not held.
  Error StatusOf(FileSystem& file_system, int week, FileStatus* status) const;

  // Before the first write to `week`: its name still leads to the held
  // file, and that file has the size and modification time it had when it
  // was held, so that nothing but this run has written it since. Otherwise
  // the fault says the week was replaced or changed, and nothing is to be
  // written to it.
  // `file` is the held file, handed over for the walk.
  Fault CheckBeforeWrite(FileSystem& file_system, int week, File& file) const;

  // Hands over the held file of `week`, for its last write and its flush:
  // it is held no longer.
  std::unique_ptr<File> Release(int week) { return std::move(files_[week]); }
  // Closes every file still held; nothing was written through them since
  // they were handed over, so the outcome changes nothing.
  void CloseAll();

 private:
  ByWeek<std::unique_ptr<File>> files_{};
  ByWeek<FileStatus> held_{};
};

}  // namespace zentharo
