#include "weekset/preflight.h"

#include <cerrno>
#include <utility>

#include "journal/format.h"
#include "weekset/week_walk.h"

namespace zentharo {
namespace {

Refusal Refused(Refusal::Kind kind, int week, Refusal refusal = {}) {
  refusal.kind = kind;
  refusal.week = week;
  return refusal;
}

// Every week the plan reads or writes is there; *present says which are.
Refusal CheckPresence(FileSystem& file_system, const PreflightPlan& plan, ByWeek<bool>* present) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const FilePresence presence = ProbeFile(file_system, WeekFileName(week));
    (*present)[week] = presence.exists == 1;
    if (!(*present)[week] && (plan.reads[week] || plan.writes[week])) {
      Refusal refusal;
      refusal.cause = presence.absence;
      return Refused(Refusal::Kind::kMissing, week, refusal);
    }
  }
  return {};
}

// A week name that leads to another folder's file would have this
// folder's journal describe a file it does not hold.
Refusal CheckFolder(FileSystem& file_system, const ByWeek<bool>& present) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (!present[week]) continue;
    bool here = true;
    if (const Error error = file_system.InThisFolder(WeekFileName(week), &here)) {
      Refusal refusal;
      refusal.fault = Fault::System(WeekFileName(week), Step::kFollowLink, error);
      return Refused(Refusal::Kind::kFault, week, refusal);
    }
    if (!here) return Refused(Refusal::Kind::kElsewhere, week);
  }
  return {};
}

// Each week to write opens for update and, where the plan needs it, holds
// a whole record; every week there is a file of its own, under no other
// week's name.
Refusal CheckFiles(FileSystem& file_system, const PreflightPlan& plan, const ByWeek<bool>& present) {
  FileStatus files[WEEK_COUNT + 1];
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (!present[week]) continue;
    if (plan.writes[week]) {
      WeekCheck check;
      if (Fault fault = CheckWeekFile(file_system, week, &check)) {
        Refusal refusal;
        refusal.fault = std::move(fault);
        // Every week to write that fails the same check is named with it.
        for (int later = week + 1; later <= WEEK_COUNT; ++later) {
          if (!present[later] || !plan.writes[later]) continue;
          WeekCheck other;
          if (Fault also = CheckWeekFile(file_system, later, &other)) {
            refusal.later_faults.push_back(std::move(also));
          }
        }
        return Refused(Refusal::Kind::kFault, week, refusal);
      }
      if (!check.has_record && plan.needs_records) {
        return Refused(Refusal::Kind::kNoRecord, week);
      }
      files[week] = check.file;
    } else if (const Error error = file_system.Status(WeekFileName(week), &files[week])) {
      Refusal refusal;
      refusal.fault = Fault::System(WeekFileName(week), Step::kReadStatus, error);
      return Refused(Refusal::Kind::kFault, week, refusal);
    }
    // Two names of one file would have it written twice.
    for (int earlier = 1; earlier < week; ++earlier) {
      if (present[earlier] && files[week].SameFile(files[earlier])) {
        Refusal refusal;
        refusal.other = earlier;
        return Refused(Refusal::Kind::kSameFile, week, refusal);
      }
    }
  }
  return {};
}

// The folder takes the journal the plan makes or removes, and the journal
// has room for one more conversion where the plan adds one.
Refusal CheckJournal(FileSystem& file_system, const PreflightPlan& plan) {
  Refusal refusal;
  if (plan.makes_journal) {
    FileKind kind = FileKind::kOther;
    if (file_system.EntryKind(journal_format::kJournalTempName, &kind) == 0) {
      refusal.cause = Cause::Of(kind == FileKind::kDirectory ? Cause::Found::kDirectory
                                                              : Cause::Found::kInTheWay);
      return Refused(Refusal::Kind::kInTheWay, 0, refusal);
    }
  }
  if (plan.makes_journal || plan.removes_journal) {
    if (const Error error = file_system.ProbeCreate()) {
      refusal.cause = Cause::System(error);
      return Refused(Refusal::Kind::kFolder, 0, refusal);
    }
  }
  if (plan.converts_again != nullptr && !plan.converts_again->MayConvertAgain()) {
    return Refused(Refusal::Kind::kTooManyConversions, 0);
  }
  return {};
}

}  // namespace

Refusal Preflight(FileSystem& file_system, const PreflightPlan& plan) {
  ByWeek<bool> present{};
  if (Refusal refusal = CheckPresence(file_system, plan, &present)) return refusal;
  if (Refusal refusal = CheckFolder(file_system, present)) return refusal;
  if (Refusal refusal = CheckFiles(file_system, plan, present)) return refusal;
  return CheckJournal(file_system, plan);
}

}  // namespace zentharo
