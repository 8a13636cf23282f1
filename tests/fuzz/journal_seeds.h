// The week set that the journal reader's fuzz target reads against, and
// real journals of every version to start it from.
#pragma once

#include <string>
#include <vector>

#include "fake_file_system.h"

namespace zentharo::testing {

// PWEEK-01 of three records (one of them unscheduled) and a stray byte,
// PWEEK-02 of one record, and fifteen empty weeks, each with the size and
// modification time that the hand-laid journals give it.
void PlaceWeekSet(FakeFileSystem& file_system);

struct SeedJournal {
  std::string name;   // a file name, such as "v1-marks"
  std::string bytes;  // the whole journal
};

// Journals of versions 1 to 4 of the set PlaceWeekSet makes: laid out with
// the layout functions as the pinned journals are, and written by the
// journal writer as a run writes them.
std::vector<SeedJournal> SeedJournals();

}  // namespace zentharo::testing
