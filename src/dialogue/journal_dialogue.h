// What the conversion and the undo both say and check about the journal
// and the set of week files it describes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "dialogue/console_dialogue.h"
#include "dialogue/run_outcome.h"
#include "weekset/set_state.h"
#include "core/file_system.h"
#include "journal/journal.h"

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

// Refuses a week name that is a symbolic link to a file in another
// folder, whose journal and lock are that folder's. Empty when every week
// file lies here; otherwise the ending, after saying why on `errors`.
std::optional<Ending> RefuseWeeksElsewhere(Console& console, std::ostream& errors,
                                           FileSystem& file_system);

// " (in /path/of/the/folder)", the current folder as a user would find
// it, or "" when its path cannot be had.
std::string InTheFolder(FileSystem& file_system);

// Makes sure that a file can be created in the current folder, as the
// journal is created and removed there, without leaving one. Empty when it
// can; otherwise kFileFault, after saying on `errors` that the folder
// cannot be written and that `nothing_done`, such as "nothing was written".
std::optional<Ending> CheckTheFolder(Console& console, std::ostream& errors,
                                     FileSystem& file_system, const char* nothing_done);

// Removes a journal that a run cut short left half-written, with a note.
void RemoveLeftoverJournal(Console& console, FileSystem& file_system);

// Says on `errors` that the journal is damaged, why in `problem` (a clause
// such as "it is not a journal of this program"), that nothing was written,
// and that the files must be kept with it as they are.
void ReportDamagedJournal(Console& console, std::ostream& errors, const std::string& problem);

// Reads how every week file stands against the journal into *ledger:
// a week whose hours were never saved is unchanged, a week that looks as
// its conversion left it is converted, and every other week is read
// record by record. Gives the fault of a file that cannot be read.
Fault ReadTheSet(FileSystem& file_system, Journal& journal, WeekLedger* ledger);

// After a fault part-way through week `week`, records in *ledger how the
// week now reads, or that it is not known when it cannot be read.
void ReadWeekAgain(FileSystem& file_system, Journal& journal, int week, WeekLedger* ledger);

// True when some record of the week still waits for the journal's last
// conversion.
bool WaitsForConversion(const Journal& journal, const WeekLedger& ledger, int week);

// Shows what the journal records: the lines of a finished conversion
// (without the warning against converting again and the pointer to
// --undo when `undoing`), or two lines for a conversion or an undo that
// did not finish, the second from `ledger`.
void ShowRecord(Console& console, const Journal& journal, const WeekLedger& ledger, bool undoing);

// "These week files were converted to CENTRAL TIME ZONE on 2026-12-23 at
// 10:32", and a line "and then to ..." for each later conversion.
void ShowConversions(Console& console, const Journal& journal);

// True when no undo has begun and no week waits for the last conversion.
bool ConversionFinished(const Journal& journal, const WeekLedger& ledger);

// Shows "Week # N  WHAT" after a blank line, then the notes of `tally`.
void ShowWeekLine(Console& console, int week, const char* what, const RecordTally& tally);

// The line that ends a run which left changed records as they are.
inline constexpr char kChangedRecordsLeft[] =
    "zentharo: some records were changed since the conversion and are left as they are; see "
    "the notes above.";

}  // namespace zentharo
