// The journal of the conversions of a set of week files: the hour
// characters of every record as they were before the first conversion,
// the conversions made since, and whether an undo has begun. With it a
// later run reads the state of every record from the week files, and can
// finish a conversion or undo it. Its bytes are described in
// journal_format.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/file_system.h"
#include "core/hour_levels.h"
#include "journal/format.h"
#include "core/schedule_record.h"
#include "core/week_files.h"

namespace zentharo {

using journal_format::Stamp;
Stamp StampOf(const FileStatus& status);

class Journal {
 public:
  enum class Found {
    kNone,     // there is no journal
    kFound,    // the journal was read and its header and needed hours hold
    kDamaged,  // it cannot be used, and has been left as it is
  };

  // Reads the journal of the current directory. kFound gives it in
  // *journal, open for further marks; kDamaged says in *problem what is
  // wrong, such as "is a directory, not a journal".
  static Found Open(FileSystem& file_system, std::unique_ptr<Journal>* journal,
                    std::string* problem);

  // Removes a journal left half-written by a run cut short before it
  // changed any week file. True when there was one.
  static bool RemoveLeftover(FileSystem& file_system);

  // How many records SaveAhead takes at once, unless told otherwise.
  static constexpr std::uint64_t kAheadRecords = std::uint64_t{1} << 20;

  // Writes the journal of a first conversion of every week file to `zone`
  // begun at `run_time` (seconds since 1970), with each file's size and
  // modification time as they are now and the hours that
  // SaveAhead(1, most_records) saves, and makes it the folder's journal:
  // on disk, folder entry included, before it returns. An existing journal
  // is replaced only when `replace`. On failure the fault names the file
  // and nothing of the new journal is left in the folder.
  static Fault Create(FileSystem& file_system, const ZoneChoice& zone, std::int64_t run_time,
                      bool replace, std::unique_ptr<Journal>* journal,
                      std::uint64_t most_records = kAheadRecords);

  // The same for one more conversion, to `zone`, of the set that `earlier`
  // records, every week's hours saved: the new journal keeps the saved
  // hours and the conversions of `earlier`, adds this one, and replaces
  // it; `earlier` may no longer be used. On failure `earlier` is still the
  // folder's journal.
  static Fault CreateAgain(FileSystem& file_system, Journal& earlier, const ZoneChoice& zone,
                           std::int64_t run_time, std::unique_ptr<Journal>* journal);

  // Saves the hour characters of the first records(week) records of week
  // file `week` as they are now, and those of the weeks after it whose
  // hours are not saved, while all of them hold at most `most_records`
  // records. They are on disk once Flush returns. A file shorter than the
  // journal describes is refused. On a fault, a week whose hours are not
  // saved whole counts as not saved.
  Fault SaveAhead(FileSystem& file_system, int week, std::uint64_t most_records = kAheadRecords);
  // Whether the week's hours are saved whole. A week whose hours are not
  // was never written.
  bool saved(int week) const { return saved_[week]; }
  // Records whose hours the journal keeps for the week.
  std::uint64_t records(int week) const { return journal_format::WeekRecords(header_, week); }
  const Stamp& before(int week) const { return header_.before[week]; }

  // The conversions, oldest first, and the hours they give each record.
  int conversions() const { return header_.conversions; }
  const ZoneChoice& zone(int conversion) const;
  std::int64_t began(int conversion) const { return header_.conversion[conversion].began; }
  const ZoneChoice& zone() const { return zone(conversions() - 1); }  // the last
  const HourLevels& levels() const { return levels_; }

  bool undo_begun() const { return undo_begun_; }
  // A quick first look: true when the week file, as `now` describes it,
  // is exactly as it was when the last conversion marked it done.
  bool LooksConverted(int week, const FileStatus& now) const;
  // True when some week is marked converted.
  bool AnyMarkedConverted() const;

  // Appends the mark that the week's last conversion is on disk, with the
  // file as it then was. It reaches the disk with the next flush, if any.
  Fault MarkConverted(int week, const FileStatus& after);
  // Appends the mark that an undo has begun, on disk before it returns.
  Fault MarkUndoBegun();
  // Puts everything written to the journal on disk before it returns.
  Fault Flush();

  // The saved hours of the week's records from number `first` (from 0)
  // on, as many as lie together, at most `most`: *hours points at them,
  // HOUR_LENGTH bytes a record, and *count says how many. They stay valid
  // until the next call. The fault names the journal.
  Fault SavedHours(int week, std::uint64_t first, std::uint64_t most, const char** hours,
                   std::size_t* count);

  // Removes the journal and flushes the folder.
  Fault Remove(FileSystem& file_system);

 private:
  Journal() = default;
  void Begin();  // sets what follows from the header
  char* ChunkBuffer();
  // Reads chunk `index` of the week's saved hours into the chunk buffer,
  // and checks it when `checked`; gives the fault, naming the journal.
  Fault LoadChunk(int week, std::uint64_t index, bool checked = true);
  Fault WriteHours(FileSystem& file_system, int week);
  Fault AppendMark(journal_format::Mark mark, bool flush);
  // Writes a new journal under the temporary name with `header` and the
  // hours `fill` writes, and renames it over the folder's journal.
  static Fault Make(FileSystem& file_system, std::unique_ptr<Journal> made, bool replace,
                    const std::function<Fault(Journal&)>& fill, std::unique_ptr<Journal>* journal);

  std::unique_ptr<File> file_;
  std::unique_ptr<char[]> chunk_;
  int chunk_week_ = 0;                 // the chunk in chunk_, when not 0
  std::uint64_t chunk_index_ = 0;
  journal_format::Header header_;
  HourLevels levels_{{}};
  ByWeek<bool> saved_{};
  // Saved hours known whole: written by this process, or checked when it
  // opened the journal.
  ByWeek<bool> checked_{};
  ByWeek<bool> marked_{};  // marked converted, with the file after it
  ByWeek<Stamp> after_{};
  bool undo_begun_ = false;
  std::uint32_t marks_ = 0;  // whole marks so far
};

}  // namespace zentharo
