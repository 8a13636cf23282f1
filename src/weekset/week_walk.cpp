#include "weekset/week_walk.h"

#include <algorithm>

#include "weekset/record_stream.h"
#include "core/week_files.h"

namespace zentharo {

WeekCheck CheckWeekFile(FileSystem& file_system, int week) {
  const std::string name = WeekFileName(week);
  WeekCheck check;
  auto fault = [&](std::string what) {
    check.result = WeekCheck::Result::kFault;
    check.fault = {name, std::move(what)};
    return check;
  };
  std::unique_ptr<File> file;
  if (const Error error = file_system.Open(name, FileSystem::Access::kUpdate, &file)) {
    return fault("cannot open for update: " + ErrorText(error));
  }
  const Error error = file->Status(&check.file);
  const Error closed = file->Close();  // nothing was written, so only a failure to say
  if (error) return fault("cannot open for update: " + ErrorText(error));
  if (check.file.kind != FileKind::kRegular) return fault("cannot open for update: not a regular file");
  if (check.file.size < RECORD_LENGTH) {
    check.result = WeekCheck::Result::kNoRecord;
    return check;
  }
  if (closed) return fault("cannot close: " + ErrorText(closed));
  return check;
}

Fault WalkWeekFile(FileSystem& file_system, Journal& journal, int week, WalkAim aim,
                   RecordTally* tally, std::unique_ptr<File>* file, bool* wrote,
                   const WalkProgress& progress, const RecordsSeen& seen) {
  const std::string name = WeekFileName(week);
  *wrote = false;
  file->reset();
  const bool reads_only = aim == WalkAim::kRead;
  std::unique_ptr<File> open;
  if (const Error error = file_system.Open(
          name, reads_only ? FileSystem::Access::kRead : FileSystem::Access::kUpdate, &open)) {
    return {name, std::string(reads_only ? "cannot open: " : "cannot open for update: ") +
                      ErrorText(error)};
  }
  FileStatus status;
  if (const Error error = open->Status(&status)) {
    open->Close();
    return {name, "cannot read the file's status: " + ErrorText(error)};
  }
  if (status.kind != FileKind::kRegular) {
    open->Close();
    return {name, "is not a regular file"};
  }
  const std::uint64_t saved = journal.records(week);
  const std::uint64_t held = status.size / RECORD_LENGTH;
  const std::uint64_t walked = std::min(saved, held);

  const HourLevels& levels = journal.levels();
  Fault journal_fault;
  const Fault fault = StreamRecords(
      *open, name, walked, kRecordsPerBuffer,
      [&](std::uint64_t first, char* records, std::size_t count) {
        bool changed = false;
        for (std::size_t done = 0; done < count && !journal_fault;) {
          const char* hours = nullptr;
          std::size_t take = 0;
          if ((journal_fault = journal.SavedHours(week, first + done, count - done, &hours, &take))) {
            break;
          }
          changed |= levels.Walk(aim, records + done * RECORD_LENGTH, hours, take,
                                 first + done + 1, tally);
          if (seen) seen(first + done + 1, records + done * RECORD_LENGTH, hours, take);
          done += take;
        }
        return changed && !journal_fault;
      },
      wrote,
      progress ? BufferDone([&](std::uint64_t records) { progress(records * RECORD_LENGTH, status.size); })
               : BufferDone());
  if (fault || journal_fault) {
    open->Close();  // the fault is what the user is told
    return journal_fault ? journal_fault : fault;
  }
  // Records appended since the hours were saved, or gone since.
  if (held != saved) tally->AddChanged(walked + 1, std::max(held, saved) - walked);
  if (*wrote) {
    *file = std::move(open);
  } else {
    open->Close();  // nothing written, so its outcome changes nothing
  }
  return {};
}

Fault FinishWeekFile(int week, std::unique_ptr<File> file, FileStatus* after,
                     std::string* close_fault) {
  const std::string name = WeekFileName(week);
  close_fault->clear();
  if (const Error error = file->Flush()) {
    file->Close();
    return {name, "cannot flush to disk: " + ErrorText(error)};
  }
  if (const Error error = file->Status(after)) {
    file->Close();
    return {name, "cannot read the file's status: " + ErrorText(error)};
  }
  if (const Error error = file->Close()) *close_fault = "cannot close: " + ErrorText(error);
  return {};
}

}  // namespace zentharo
