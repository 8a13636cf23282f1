// What the conversion and the undo both say about the folder, the journal
// and the set of week files it describes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "core/file_system.h"
#include "dialogue/console_dialogue.h"
#include "dialogue/run_outcome.h"
#include "journal/contents.h"
#include "journal/reader.h"
#include "weekset/preflight.h"
#include "weekset/set_state.h"

namespace zentharo {

// Gives the time of day in seconds since 1970.
using Clock = std::function<std::int64_t()>;

// Writes "zentharo: FILE: WHAT" on `errors`, after what the console shows.
void ReportFault(Console& console, std::ostream& errors, const Fault& fault);

// Takes the folder's lock for this run. Empty when it is held; otherwise
// the ending, after saying why on `errors`.
std::optional<Ending> LockTheFolder(Console& console, std::ostream& errors,
                                    FileSystem& file_system);

// For a run that only reads: empty when no other run holds the folder's
// lock, and none can take it from now on while this process runs, where
// the system allows; otherwise the ending, after saying why on `errors`
// in LockTheFolder's words. Creates no file.
std::optional<Ending> ShareTheFolder(Console& console, std::ostream& errors,
                                     FileSystem& file_system);

// " (in /path/of/the/folder)", the current folder as a user would find
// it, or "" when its path cannot be had.
std::string InTheFolder(FileSystem& file_system);

// Says why the pass may not begin, on `errors` (for a week without a whole
// record, on the console), then that `nothing_done`, such as "nothing was
// restored", or, when it is null, where the set stands from `state` (but
// for a missing week file, whose line says enough); and gives the ending.
Ending SayRefusal(Console& console, std::ostream& errors, FileSystem& file_system,
                  const Refusal& refusal, const SetState& state, const char* nothing_done);

// Removes a journal that a run cut short left half-written, with a note.
void RemoveLeftoverJournal(Console& console, FileSystem& file_system);

// What is wrong with a damaged journal, as a clause: "it is not a journal
// of this program", "the Eastern times it saved for PWEEK-05 are
// unreadable", ...
std::string DamageWords(const JournalDamage& damage);

// Says on `errors` that the journal is damaged, and why, that nothing was
// written, and that the files must be kept with it as they are.
void ReportDamagedJournal(Console& console, std::ostream& errors, const JournalDamage& damage);

// Shows what the journal records: the lines of a finished conversion
// (without the warning against converting again and the pointer to
// --undo when `undoing`), or two lines for a conversion or an undo that
// did not finish, the second from `state`.
void ShowRecord(Console& console, const JournalContents& journal, const SetState& state,
                bool undoing);

// The line shown after the record of a set converted as often as the
// journal can record.
inline constexpr char kConversionLimit[] =
    "These week files have been converted 8 times, the most that the journal records; run "
    "zentharo --undo first.";
static_assert(kMostConversions == 8, "the line above names the limit");

// "PWEEK-03 is a new week file", or "PWEEK-03 and PWEEK-09 are new week
// files", naming every week of `state` that is another file than the
// journal describes.
std::string DifferentWeeks(const SetState& state);

// Says on `errors`, at the end of a run, that the weeks that are other
// files than the journal's were left as they are, and what to do.
void ReportDifferentWeeks(Console& console, std::ostream& errors, const SetState& state);

// The weeks of `weeks`, as "PWEEK-03", "PWEEK-03 and PWEEK-07", or
// "PWEEK-01 to PWEEK-05, PWEEK-07 and PWEEK-12"; empty for none.
std::string WeekNames(const ByWeek<bool>& weeks);

// Before the zone question of a run that converts new week files beside
// converted ones: which weeks it converts, and which it leaves as they
// are; nothing when it leaves none.
void ShowNewWeeks(Console& console, const JournalContents& journal,
                  const ByWeek<bool>& converting);

// Before the confirmation: the weeks not among `converting` that stand
// converted to another zone than `zone`.
void ShowOtherZones(Console& console, const JournalContents& journal,
                    const ByWeek<bool>& converting, const ZoneChoice& zone);

// Says on `errors`, at the end of a finish, that the new week files of
// `waiting` were left for the next run.
void ReportWaitingWeeks(Console& console, std::ostream& errors, const ByWeek<bool>& waiting);

// "These week files were converted to CENTRAL TIME ZONE on 2026-12-23 at
// 10:32", and a line "and then to ..." for each later conversion; where
// some week is not among `named` (a new week file) or did not take every
// conversion, each line names the weeks of `named` that took it.
void ShowConversions(Console& console, const JournalContents& journal, const ByWeek<bool>& named);

// The weeks of `state` that are the files the journal describes: all but
// the new week files.
ByWeek<bool> JournalsWeeks(const SetState& state);

// What a plain run does with a week file that the journal describes.
enum class WeekCourse {
  kKept,        // converted, or holding records changed since: left as it is
  kUnfinished,  // the last conversion has yet to reach some of its records
  kFresh,       // a new week file: another file, or at Eastern again; converted anew
  kReset,       // a new week file at Eastern but for records changed since
};
WeekCourse CourseOf(const JournalContents& journal, const SetState& state, int week);

// What a plain run does with a set that a journal from an earlier run
// describes: what it goes on to, and each week's course.
struct RunCourse {
  enum class Next {
    kFinish,    // some week waits for the last conversion: the run finishes it
    kReplace,   // nothing in the files needs the journal: a new one replaces it
    kNewWeeks,  // new week files beside the others are converted on their own
    kAgain,     // every week stands converted: converting again takes a yes
  } next = Next::kAgain;
  ByWeek<WeekCourse> weeks{};  // each week's CourseOf
};

// The course of a plain run over `state` as read against `journal`, the
// first of these that holds: kReplace when no week was ever written (the
// run that made the journal stopped first) and no record needs the
// journal (SetState::MayDropJournal); kFinish when some week is
// kUnfinished; kReplace when every week is kFresh and no record needs the
// journal; kNewWeeks when some week is kFresh or kReset; kAgain otherwise.
RunCourse CourseOfRun(const JournalContents& journal, const SetState& state);

// The weeks that a plain run calls new week files (kFresh and kReset),
// when no week waits for the last conversion to finish and no undo has
// begun; none otherwise.
ByWeek<bool> NewWeekFiles(const JournalContents& journal, const SetState& state);

// True when no undo has begun and no week waits for the last conversion.
bool ConversionFinished(const JournalContents& journal, const SetState& state);

// Shows "Week # N  WHAT" after a blank line, then the notes of `tally`;
// those of an undo when `restoring`.
void ShowWeekLine(Console& console, int week, const char* what, const RecordTally& tally,
                  bool restoring = false);

// Says on `errors` where every week file stands after a run stopped part
// way, "interrupted; " first when a signal stopped it.
void ReportStop(Console& console, std::ostream& errors, const SetState& state, bool interrupted);

// The line that ends a run which found records of the journal's gone
// from their week files.
inline constexpr char kRecordsGone[] =
    "zentharo: some week files hold fewer records than the journal saved; see the notes "
    "above. The journal keeps their Eastern times.";

// The line that ends a run which left changed records as they are.
inline constexpr char kChangedRecordsLeft[] =
    "zentharo: some records were changed since the conversion and are left as they are; see "
    "the notes above.";

}  // namespace zentharo
