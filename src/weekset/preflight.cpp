#include "weekset/preflight.h"

#include <cerrno>
#include <utility>

#include "journal/format.h"
#include "weekset/week_walk.h"

namespace zentharo {
namespace {

// The week files to write that the checks open and hold for the pass, and
// the failures of those opens that are the week's to tell.
struct Holding {
  HeldWeeks* held = nullptr;
  ByWeek<Error> errors{};
};

// Holds week `week`, to write, when it opens as a regular file from the
// folder. A name that does not, is missing or leads elsewhere, is left to
// the checks by name, which tell why; any other failure of the open is
// kept, to be told as the week's fault.
bool HoldWeek(FileSystem& file_system, int week, Holding* holding) {
  const Error error = holding->held->Hold(file_system, week);
  if (error == 0) {
    FileStatus status;
    holding->held->StatusOf(file_system, week, &status);
    if (status.kind == FileKind::kRegular) return true;
    if (std::unique_ptr<File> file = holding->held->Release(week)) file->Close();
    return false;
  }
  if (error != ENOENT && error != ENOTDIR && error != EXDEV && error != EISDIR && error != ELOOP) {
    holding->errors[week] = error;
  }
  return false;
}

// CheckWeekFile, or what the week's held opening found.
Fault CheckToWrite(FileSystem& file_system, const Holding& holding, int week, WeekCheck* check) {
  if (holding.held == nullptr) return CheckWeekFile(file_system, week, check);
  *check = {};
  if (holding.errors[week] != 0) {
    return Fault::System(WeekFileName(week), Step::kOpenForUpdate, holding.errors[week]);
  }
  if (!holding.held->holds(week)) return CheckWeekFile(file_system, week, check);
  holding.held->StatusOf(file_system, week, &check->file);
  check->has_record = check->file.size >= RECORD_LENGTH;
  return {};
}

Refusal Refused(Refusal::Kind kind, int week, Refusal refusal = {}) {
  refusal.kind = kind;
  refusal.week = week;
  return refusal;
}

// Every week the plan reads or writes is there; *present says which are.
Refusal CheckPresence(FileSystem& file_system, const PreflightPlan& plan, ByWeek<bool>* present,
                      Holding* holding) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    // A week held for the pass is there, and opened once.
    if (holding->held != nullptr && plan.writes[week] && HoldWeek(file_system, week, holding)) {
      (*present)[week] = true;
      continue;
    }
    Fault absent = ProbeFile(file_system, WeekFileName(week));
    (*present)[week] = !absent;
    if (absent && (plan.reads[week] || plan.writes[week])) {
      Refusal refusal;
      refusal.fault = std::move(absent);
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
Refusal CheckFiles(FileSystem& file_system, const PreflightPlan& plan, const ByWeek<bool>& present,
                   const Holding& holding) {
  FileStatus files[WEEK_COUNT + 1];
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (!present[week]) continue;
    if (plan.writes[week]) {
      WeekCheck check;
      if (Fault fault = CheckToWrite(file_system, holding, week, &check)) {
        Refusal refusal;
        refusal.fault = std::move(fault);
        // Every week to write that fails the same check is named with it.
        for (int later = week + 1; later <= WEEK_COUNT; ++later) {
          if (!present[later] || !plan.writes[later]) continue;
          WeekCheck other;
          if (Fault also = CheckToWrite(file_system, holding, later, &other)) {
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
      refusal.fault = Fault::Found(journal_format::kJournalTempName, Step::kCheck,
                                   kind == FileKind::kDirectory ? Cause::Found::kDirectory
                                                                : Cause::Found::kInTheWay);
      return Refused(Refusal::Kind::kInTheWay, 0, refusal);
    }
  }
  if (plan.makes_journal || plan.removes_journal) {
    if (const Error error = file_system.ProbeCreate()) {
      refusal.fault = Fault::System(".", Step::kCheck, error);
      return Refused(Refusal::Kind::kFolder, 0, refusal);
    }
  }
  if (plan.converts_again != nullptr && !plan.converts_again->MayConvertAgain()) {
    return Refused(Refusal::Kind::kTooManyConversions, 0);
  }
  return {};
}

}  // namespace

Refusal Preflight(FileSystem& file_system, const PreflightPlan& plan, HeldWeeks* held) {
  ByWeek<bool> present{};
  Holding holding;
  holding.held = held;
  Refusal refusal = CheckPresence(file_system, plan, &present, &holding);
  if (!refusal) refusal = CheckFolder(file_system, present);
  if (!refusal) refusal = CheckFiles(file_system, plan, present, holding);
  if (!refusal) refusal = CheckJournal(file_system, plan);
  // A pass that may not begin holds nothing.
  if (refusal && held != nullptr) held->CloseAll();
  return refusal;
}

}  // namespace zentharo
