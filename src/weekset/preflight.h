// The one set of checks made before a run writes anything: before its
// first question, and again just before its first write, in case the files
// changed while the user answered. The conversion, the finish and the undo
// all ask it; no pass has checks of its own.
#pragma once

#include <array>
#include <vector>

#include "core/file_system.h"
#include "core/week_files.h"
#include "journal/contents.h"
#include "weekset/held_weeks.h"

namespace zentharo {

// What the coming pass will do.
struct PreflightPlan {
  // The weeks it will read: each must be there. Every week file that is
  // there must be a file of its own, under no other week's name, and lie
  // in this folder.
  ByWeek<bool> reads{};
  // The weeks it will write, among those: each must open for update and
  // be a regular file.
  ByWeek<bool> writes{};
  // A week to write must hold a whole record (a conversion); otherwise it
  // is only read, and its records count as changed (an undo).
  bool needs_records = true;
  // A new journal will be made: nothing may stand in the way of its
  // temporary name, and the folder must take a new file.
  bool makes_journal = false;
  // The journal will be removed at the end: the folder must let it.
  bool removes_journal = false;
  // The set will be converted once more on top of the journal's conversions.
  const JournalContents* converts_again = nullptr;
};

// Why a pass may not begin; kNone when it may. Where a file failed a
// check, `fault` says which, at what step, and why.
struct Refusal {
  enum class Kind {
    kNone,
    kMissing,         // week `week` is not there: `fault`, of its open for reading
    kElsewhere,       // week `week` is a link to a file in another folder
    kNoRecord,        // week `week` holds no whole record
    kFault,           // `fault`: a week that cannot be opened for update, or read
    kSameFile,        // week `week` is the same file as week `other`
    kInTheWay,        // the journal's temporary name is taken by something else: `fault`
    kFolder,          // the folder takes no new file: `fault`, on "."
    kTooManyConversions,  // the journal holds kMostConversions already
  } kind = Kind::kNone;
  int week = 0;
  int other = 0;
  Fault fault;
  // With kFault for a week to write: the later weeks to write that cannot
  // be opened for update either.
  std::vector<Fault> later_faults;

  explicit operator bool() const { return kind != Kind::kNone; }
};

// Checks `plan` against the current folder, writing nothing, and gives the
// first reason found, in the order of the kinds above, or kNone. With
// `held`, the checks just before the first write: each week to write is
// opened once from the folder and checked on that opening, which `held`
// keeps for the pass; on a refusal nothing is held.
Refusal Preflight(FileSystem& file_system, const PreflightPlan& plan, HeldWeeks* held = nullptr);

}  // namespace zentharo
