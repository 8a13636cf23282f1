// Writing the journal. The writer owns the journal file while a run writes
// it, and keeps the order in which its parts reach the disk (the rules are
// in journal/format.h): a journal takes its name only whole and on disk, and
// the hours of a week are on disk before that week is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/file_system.h"
#include "journal/contents.h"
#include "journal/reader.h"

namespace zentharo {

class JournalWriter;

// Saves the hours of the first weeks into a journal being made; the fault
// of a week file or of the journal.
using FirstHours = std::function<Fault(JournalWriter& writer)>;

// What a conversion that makes the journal anew does with each week that
// an earlier journal describes.
struct RebuildPlan {
  enum class Week {
    kKeep,   // its saved hours and conversions are kept
    kReset,  // its saved hours are kept, and it takes the new conversion alone:
             // its records stand at Eastern, but for some changed since
    kFresh,  // another file, or one at Eastern again: its hours are saved
             // anew from the file, and it takes the new conversion alone
  };
  ByWeek<Week> weeks{};
  // Kept weeks that take the new conversion too (a conversion once more).
  ByWeek<bool> again{};
};

class JournalWriter {
 public:
  // Makes the journal of a first conversion of every week file to `zone`,
  // begun at `run_time` (seconds since 1970), with each file's size and
  // modification time as they are now, and the hours that `first_hours`
  // saves; then gives it the journal's name. Once it returns without a
  // fault the journal is on disk, folder entry included. A journal there
  // already is replaced only when `replace`. On a fault nothing of the new
  // journal is left in the folder.
  static Fault Create(FileSystem& file_system, const ZoneChoice& zone, std::int64_t run_time,
                      bool replace, const FirstHours& first_hours,
                      std::unique_ptr<JournalWriter>* writer);

  // Makes the journal anew for one more conversion, to `zone`, as `plan`
  // says: the weeks it keeps or resets have their saved hours copied from
  // `earlier`, and `fresh_hours` saves those of the weeks it saves afresh;
  // conversions that no week takes any longer are dropped. The new journal
  // replaces the earlier one once it is whole and on disk. `earlier` is
  // closed, whatever the outcome. On a fault the earlier journal is still
  // the folder's.
  static Fault Rebuild(FileSystem& file_system, JournalReader& earlier, const ZoneChoice& zone,
                       std::int64_t run_time, const RebuildPlan& plan,
                       const FirstHours& fresh_hours, std::unique_ptr<JournalWriter>* writer);
  // Whether the journal that Rebuild makes of `earlier` and `plan` has
  // room for the new conversion.
  static bool RebuildFits(const JournalContents& earlier, const RebuildPlan& plan);

  // Opens the folder's journal, as `reader` read it (and sharing its
  // contents, which it updates), to append marks in
  // the journal's own version and to save the hours of weeks not saved.
  static Fault Reopen(FileSystem& file_system, const JournalReader& reader,
                      std::unique_ptr<JournalWriter>* writer);

  const JournalContents& contents() const { return *contents_; }

  // A reader of the journal this writer has just put in place, sharing
  // its contents: nothing is read or checked again.
  Fault OpenReader(FileSystem& file_system, std::unique_ptr<JournalReader>* reader) const;

  // Saving the hours of week `week`: Begin, then the week's records in
  // file order through Add, as many calls as needed, then End. They reach
  // the disk with the next Flush; the week counts as saved from then on.
  // The fault names the journal.
  Fault BeginHours(int week);
  Fault AddHours(const char* records, std::size_t count);
  Fault EndHours();

  // Appends the mark that the week's last conversion is on disk, with the
  // file as it then was. It reaches the disk with the next flush, if any.
  Fault MarkConverted(int week, const FileStatus& after);
  // Appends the mark that an undo has begun; on disk before it returns.
  Fault MarkUndoBegun();
  // Appends the mark that every week of the conversion is on disk. It
  // reaches the disk with the next flush, if any.
  Fault MarkDone();
  // Puts everything written so far on disk before it returns.
  Fault Flush();
  // Before the first byte of week file `week` is written: its hours are
  // saved and on disk once this returns without a fault.
  Fault ReadyToWrite(int week);

  // Removes the journal, and flushes the folder.
  Fault Remove(FileSystem& file_system);
  // Lets go of the journal without removing it.
  void Close();

 private:
  JournalWriter() = default;
  static Fault Make(FileSystem& file_system, std::unique_ptr<JournalWriter> made, bool replace,
                    const std::function<Fault(JournalWriter&)>& fill,
                    std::unique_ptr<JournalWriter>* writer);
  // Copies the saved hours of week `week` from `earlier` as they are
  // stored, chunk by chunk, and marks them saved. The fault names the
  // journal read or the one written.
  Fault CopySavedHours(JournalReader& earlier, int week);
  Fault AppendMark(journal_format::Mark mark, bool flush);
  Fault WriteChunk();

  std::unique_ptr<File> file_;
  // Shared with the reader of the same journal, which sees what is written.
  std::shared_ptr<JournalContents> contents_ = std::make_shared<JournalContents>();
  std::unique_ptr<char[]> chunk_;
  // The week whose hours are being saved, and where.
  int week_ = 0;
  std::uint64_t week_start_ = 0;
  std::uint64_t offset_ = 0;
  std::uint64_t added_ = 0;     // records of the week so far
  std::size_t in_chunk_ = 0;   // of them, in the chunk not yet written
  bool unflushed_hours_ = false;  // hours written since the last flush
  std::uint32_t fingerprint_ = 0;  // of the week's chunks so far
};

}  // namespace zentharo
