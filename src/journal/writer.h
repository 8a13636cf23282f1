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

// The saving of one week's hours into a journal being written: its
// records in file order through Add, then End. It writes only that week's
// chunks, each at its own place in the journal, through a chunk buffer of
// its own, so that the hours of several weeks may be saved on threads of
// their own together; each is begun and finished by the writer
// (JournalWriter::BeginWeek and EndWeek) on the writer's thread.
class WeekHours {
 public:
  WeekHours(const WeekHours&) = delete;
  WeekHours& operator=(const WeekHours&) = delete;

  // The fault names the journal.
  Fault Add(const char* records, std::size_t count);
  int week() const { return week_; }
  // The bytes of the chunk buffer the weeks of `header` need.
  static std::size_t ChunkBytes(const journal_format::Header& header);
  std::uint64_t records() const { return total_; }  // of the week, to add

 private:
  friend class JournalWriter;
  WeekHours(File& file, const journal_format::Header& header, int week, char* chunk);
  Fault WriteChunk();

  File& file_;
  const journal_format::Header& header_;
  int week_;
  std::uint64_t total_;            // records of the week
  std::uint64_t start_;            // where its hours begin in the journal
  std::uint64_t offset_;           // where the next chunk goes
  std::uint64_t added_ = 0;        // records so far
  std::size_t in_chunk_ = 0;       // of them, in the chunk not yet written
  std::uint32_t fingerprint_ = 0;  // of the week's chunks so far
  std::unique_ptr<char[]> own_chunk_;  // where no chunk buffer is lent
  char* chunk_;
};

// Saves the hours of the first weeks into a journal being made; the fault
// of a week file or of the journal.
using FirstHours = std::function<Fault(JournalWriter& writer)>;

// The status of week file `week` as the run holds it; where none is given,
// as its name gives it.
using WeekStatus = std::function<Error(int week, FileStatus* status)>;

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
  // journal is left in the folder. `status`, when given, gives the files'
  // status.
  static Fault Create(FileSystem& file_system, const ZoneChoice& zone, std::int64_t run_time,
                      bool replace, const FirstHours& first_hours,
                      std::unique_ptr<JournalWriter>* writer, const WeekStatus& status = {});

  // Makes the journal anew for one more conversion, to `zone`, as `plan`
  // says: the weeks it keeps or resets have their saved hours copied from
  // `earlier`, and `fresh_hours` saves those of the weeks it saves afresh;
  // conversions that no week takes any longer are dropped. The new journal
  // replaces the earlier one once it is whole and on disk. `earlier` is
  // closed, whatever the outcome. On a fault the earlier journal is still
  // the folder's.
  static Fault Rebuild(FileSystem& file_system, JournalReader& earlier, const ZoneChoice& zone,
                       std::int64_t run_time, const RebuildPlan& plan,
                       const FirstHours& fresh_hours, std::unique_ptr<JournalWriter>* writer,
                       const WeekStatus& status = {});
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
  // The same, with the records added through the WeekHours given, which
  // may be on another thread meanwhile; EndWeek takes each back on this
  // one, and the week counts as saved once it has.
  // `chunk`, when given, is the chunk buffer the week's hours go through
  // (WeekHours::ChunkBytes), lent for as long as the WeekHours lives, so
  // that the weeks of one thread share one.
  std::unique_ptr<WeekHours> BeginWeek(int week, char* chunk = nullptr);
  Fault EndWeek(std::unique_ptr<WeekHours> hours);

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

  std::unique_ptr<File> file_;
  // Shared with the reader of the same journal, which sees what is written.
  std::shared_ptr<JournalContents> contents_ = std::make_shared<JournalContents>();
  // The week whose hours are being saved through BeginHours.
  std::unique_ptr<WeekHours> hours_;
  bool unflushed_hours_ = false;  // hours written since the last flush
};

}  // namespace zentharo
