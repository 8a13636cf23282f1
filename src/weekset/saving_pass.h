// The saving of the weeks' hours into a journal being made, on several
// threads: the first read of every week file, which is most of what comes
// before the first week is written.
#pragma once

#include "core/file_system.h"
#include "core/week_files.h"
#include "journal/writer.h"
#include "weekset/held_weeks.h"

namespace zentharo {

// The threads that read the weeks' hours together, this one included.
inline constexpr int kSavingThreads = 3;

// Saves into `writer` the hour characters of every week file of `weeks`
// as they are now, as SaveWeeks does: where every one of them is held in
// `held` and the file system lets several files be read at once
// (FileSystem::SavesAlongside), the weeks are dealt among kSavingThreads
// threads, each reading its weeks through a buffer of its own and writing
// their chunks at their own places in the journal. The fault is the one
// the first week in week order met, as saving them one after the other
// would have told it, and no week after it counts as saved.
Fault SaveWeeksTogether(FileSystem& file_system, JournalWriter& writer, const ByWeek<bool>& weeks,
                        HeldWeeks* held);

}  // namespace zentharo
