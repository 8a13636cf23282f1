// Opening the folder's journal for a run: the reader reports which weeks'
// saved hours it does not hold whole, and this decides, from the week
// files, whether the journal can do without them.
#pragma once

#include <memory>

#include "core/file_system.h"
#include "journal/reader.h"

namespace zentharo {

// Reads the journal of the current directory, as JournalReader::Open does.
// A week whose saved hours are not whole counts as never written, and as
// not saved, only where its file shows it: in version 5 by the week's
// fingerprint; before, by its size and time, and never PWEEK-01 or a week
// marked converted. Otherwise the journal is damaged, and *damage says
// why the week file needs them.
JournalReader::Opening OpenJournal(FileSystem& file_system, std::unique_ptr<JournalReader>* reader,
                                   JournalDamage* damage);

}  // namespace zentharo
