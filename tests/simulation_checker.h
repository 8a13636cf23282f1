// The invariants of the user simulation (user_simulation_test.cpp), on
// their own so that a failure reads plainly: what the user knows of every
// record, the folder before and after one run of the program, and the
// checks of every byte and every claim of that run.
//
// What the user knows of a record is its Eastern hours and how far the
// program has moved it from them (its offset, in hours). The user's
// answers allow each record a set of offsets (its levels): a conversion
// to a zone takes a record at Eastern to that zone, "Convert them again
// anyway?" answered yes adds the zone to every level, an undo takes it
// back to 0. A record changed by hand while it stood away from Eastern is
// guarded: the program may never write it (a record whose only change is
// a mended date may have its Eastern hours written back by an undo).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/week_files.h"

namespace zentharo::simulation {

struct TrueRecord {
  std::string eastern;      // its two hour characters at Eastern
  bool timed = true;        // they hold a clock hour (00 to 23); otherwise no run changes them
  int offset = 0;           // hours the program moved it back; -1 when not known (hand-edited hours)
  std::vector<int> levels{0};  // the offsets the user's answers allow, ascending
  bool guarded = false;     // changed by hand while it stood away from Eastern
  bool date_mended = false;
  std::string origin;       // the record as it was when the program last shifted it (its identity)
};
using Truth = ByWeek<std::vector<TrueRecord>>;

// Every file of the folder, by name.
using Folder = std::map<std::string, std::string>;

// What the journal holds of each week, read from its bytes; empty where
// it is absent or cannot be read.
struct JournalView {
  bool present = false;   // the file is there
  bool readable = false;  // its header is whole
  bool undo_begun = false;  // one of its whole marks says an undo began
  ByWeek<bool> week_read{};                // the week's hours are whole
  ByWeek<std::string> week_bytes{};        // the week's chunk, as stored
  ByWeek<std::vector<std::string>> hours{};        // saved hours, by position
  ByWeek<std::vector<std::uint16_t>> identities{};  // saved identities, by position
  ByWeek<std::vector<int>> levels{};       // the offsets of the week's conversions
};
JournalView ReadJournalView(const Folder& folder);

enum class RunKind { kConvert, kUndo, kStatus };

// One run of the program and what the user answered.
struct RunFacts {
  RunKind kind = RunKind::kConvert;
  bool cut_short = false;  // killed or stopped by a power cut: its words are not checked
  int zone_shift = 0;      // hours of the zone confirmed in this run; 0 when none was
  bool again = false;      // yes to "Convert them again anyway?"
  bool finish = false;     // yes to "Finish the conversion to ...?": to the journal's levels
  bool declined = false;   // no to a question
  int exit_status = 0;
  std::string out, err;    // with the lines broken by the console joined again
};

struct Violation {
  std::string kind;  // the invariant broken, the same for the same fault
  std::string what;  // the week, the record, and what was seen
};

// The two hour characters of a record `eastern` moved back by `offset`.
std::string HoursAt(const std::string& eastern, int offset);
// The hour characters of the record of `bytes` at record `index`.
std::string HoursOf(const std::string& week, std::size_t index);

// Whether more than half of the week's records are not the journal's
// (their identities none of the saved ones): another file, which a run
// may take as new.
bool MostlyAnotherFile(const std::string& week, const JournalView& journal, int week_number);

// Checks one run, from the folder and truth before it to the folder after
// it, and gives in *after what the user then knows. Empty when every
// invariant holds.
std::vector<Violation> CheckRun(const Truth& before, const Folder& was, const Folder& now,
                                const RunFacts& run, Truth* after);

}  // namespace zentharo::simulation
