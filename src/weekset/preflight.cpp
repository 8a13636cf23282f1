#include "weekset/preflight.h"

#include <cerrno>

#include "journal/format.h"
#include "weekset/week_walk.h"

namespace zentharo {

Refusal Preflight(FileSystem& file_system, const PreflightPlan& plan) {
  Refusal refusal;
  auto refuse = [&](Refusal::Kind kind, int week) {
    refusal.kind = kind;
    refusal.week = week;
    return refusal;
  };

  ByWeek<bool> present{};
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const FilePresence presence = ProbeFile(file_system, WeekFileName(week));
    present[week] = presence.exists == 1;
    if (!present[week] && (plan.reads[week] || plan.writes[week])) {
      refusal.reason = presence.reason;
      return refuse(Refusal::Kind::kMissing, week);
    }
  }
  // A week name that leads to another folder's file would have this
  // folder's journal describe a file it does not hold.
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (!present[week]) continue;
    bool here = true;
    if (const Error error = file_system.InThisFolder(WeekFileName(week), &here)) {
      refusal.fault = Fault::System(WeekFileName(week), "cannot follow its link", error);
      return refuse(Refusal::Kind::kFault, week);
    }
    if (!here) return refuse(Refusal::Kind::kElsewhere, week);
  }
  FileStatus files[WEEK_COUNT + 1];
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (!present[week]) continue;
    if (plan.writes[week]) {
      const WeekCheck check = CheckWeekFile(file_system, week);
      if (check.result == WeekCheck::Result::kFault) {
        refusal.fault = check.fault;
        // Every week to write that fails the same check is named with it.
        for (int later = week + 1; later <= WEEK_COUNT; ++later) {
          if (!present[later] || !plan.writes[later]) continue;
          const WeekCheck other = CheckWeekFile(file_system, later);
          if (other.result == WeekCheck::Result::kFault) refusal.later_faults.push_back(other.fault);
        }
        return refuse(Refusal::Kind::kFault, week);
      }
      if (check.result == WeekCheck::Result::kNoRecord && plan.needs_records) {
        return refuse(Refusal::Kind::kNoRecord, week);
      }
      files[week] = check.file;
    } else if (const Error error = file_system.Status(WeekFileName(week), &files[week])) {
      refusal.fault = Fault::System(WeekFileName(week), "cannot read the file's status", error);
      return refuse(Refusal::Kind::kFault, week);
    }
    // Two names of one file would have it written twice.
    for (int earlier = 1; earlier < week; ++earlier) {
      if (present[earlier] && files[week].SameFile(files[earlier])) {
        refusal.other = earlier;
        return refuse(Refusal::Kind::kSameFile, week);
      }
    }
  }
  if (plan.makes_journal) {
    FileKind kind = FileKind::kOther;
    if (file_system.EntryKind(journal_format::kJournalTempName, &kind) == 0) {
      refusal.reason = kind == FileKind::kDirectory ? "is a directory" : "is in the way";
      return refuse(Refusal::Kind::kInTheWay, 0);
    }
  }
  if (plan.makes_journal || plan.removes_journal) {
    if (const Error error = file_system.ProbeCreate()) {
      refusal.reason = ErrorText(error);
      return refuse(Refusal::Kind::kFolder, 0);
    }
  }
  if (plan.converts_again != nullptr && !plan.converts_again->MayConvertAgain()) {
    return refuse(Refusal::Kind::kTooManyConversions, 0);
  }
  return refusal;
}

}  // namespace zentharo
