// The journal of a conversion: the hour characters of every week file as
// they were before the run, and how far the conversion, or its undo, got.
// It lets a later run finish or undo a conversion that was cut short, and
// recognise a set that is already converted. Its bytes are described in
// journal_format.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "weekfiles/file_system.h"
#include "weekfiles/schedule_record.h"
#include "weekfiles/week_files.h"

namespace zentharo {

// Where a week file stands, as the journal knows it.
enum class WeekState {
  kUnchanged,       // as it was before the run
  kMaybeConverted,  // in hand when the conversion stopped: may be partly converted
  kConverted,       // converted and on disk
  kMaybeRestored,   // in hand when an undo stopped: may be partly restored
  kRestored,        // its times are back as they were before the run
};

// A file's size and modification time, which tell whether it is still the
// file the journal describes.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;

  bool operator==(const FileStamp&) const = default;
};
inline FileStamp StampOf(const FileStatus& status) { return {status.size, status.modified_ns}; }

class Journal {
 public:
  enum class Found {
    kNone,     // there is no journal
    kFound,    // the journal was read and every checksum holds
    kDamaged,  // it cannot be used, and has been left as it is
  };

  // Reads the journal of the current directory and checks its header and
  // saved hours. kFound gives it in *journal, open for further marks;
  // kDamaged says in *problem what is wrong, such as "is a directory".
  static Found Open(FileSystem& file_system, std::unique_ptr<Journal>* journal,
                    std::string* problem);

  // Removes a journal left half-written by a run cut short before it
  // changed any week file. True when there was one.
  static bool RemoveLeftover(FileSystem& file_system);

  // How many records SaveAhead takes at once, unless told otherwise.
  static constexpr std::uint64_t kAheadRecords = std::uint64_t{1} << 20;

  // Writes the journal of a conversion of every week file to `zone` begun
  // at `run_time` (seconds since 1970), with the size and modification
  // time of each file as it is now and the hour characters that
  // SaveAhead(1, most_records) saves, and makes it the folder's journal:
  // on disk, folder entry included, before it returns. An existing
  // journal is replaced only when `replace`. On failure the fault names
  // the file and nothing of the new journal is left in the folder.
  static Fault Create(FileSystem& file_system, const ZoneChoice& zone, std::int64_t run_time,
                      bool replace, std::unique_ptr<Journal>* journal,
                      std::uint64_t most_records = kAheadRecords);

  // Saves the hour characters of week file `week` as they are now, and
  // those of the weeks after it that are neither converted nor saved,
  // while all of them hold at most `most_records` records. They are on
  // disk once Flush returns, and no week file may be written before its
  // hours are. On a fault, a week whose hours are not saved whole counts
  // as not begun.
  Fault SaveAhead(FileSystem& file_system, int week, std::uint64_t most_records = kAheadRecords);
  // Whether the week's hours are saved, or were found whole. A week whose
  // hours are not was never written by a run, so it must still be
  // exactly as it was before the run.
  bool saved(int week) const { return saved_[week]; }
  // Puts everything written to the journal on disk before it returns.
  Fault Flush();

  const ZoneChoice& zone() const { return *zone_; }
  std::int64_t run_time() const { return run_time_; }
  WeekState state(int week) const;
  // The week file before the run, and as its conversion or restore left it.
  const FileStamp& before(int week) const { return before_[week]; }
  const FileStamp& after(int week) const { return after_[week]; }
  bool undo_begun() const { return undo_begun_; }
  // True when every week file is converted and no undo has begun.
  bool Finished() const;

  // Each appends its mark, or gives the fault; the mark may then be
  // missing. These two are on disk once the journal is next flushed: a
  // power cut before then may lose them, and their week is then in hand
  // again, to be put back once more.
  Fault MarkConverted(int week, const FileStamp& after);
  Fault MarkPutBack(int week);
  // These flush the journal before they return.
  Fault MarkResumed();
  Fault MarkUndoBegun();
  Fault MarkRestored(int week, const FileStamp& after);

  // Writes the week's hour characters from before the run back into its
  // file, flushes it, and gives how it left the file in *after. Refuses,
  // writing nothing, a file whose size is not the one before the run. On
  // a fault after the first write the file may be partly put back.
  Fault PutBack(FileSystem& file_system, int week, FileStamp* after);

  // Removes the journal and flushes the folder.
  Fault Remove(FileSystem& file_system);

 private:
  Journal() = default;
  std::uint64_t MarkOffset(std::uint32_t index) const;
  // Room for one chunk of saved hours with its checksum.
  char* ChunkBuffer();
  // Reads chunk `index` of the week's saved hours into `chunk` and checks
  // it; gives "" or what is wrong, such as "the saved hours of PWEEK-05
  // fail their checksum".
  std::string ReadChunk(int week, std::uint64_t index, char* chunk);
  // Writes the week's hour characters, checked to be from a file of the
  // size recorded before the run, into its place in the journal.
  Fault WriteHours(FileSystem& file_system, int week);
  Fault AppendMark(std::uint32_t kind, int week, const FileStamp& stamp, bool flush);
  void Apply(std::uint32_t kind, int week, const FileStamp& stamp);
  void ComputeOffsets();

  std::unique_ptr<File> file_;
  std::unique_ptr<char[]> chunk_;
  const ZoneChoice* zone_ = nullptr;
  std::int64_t run_time_ = 0;
  std::uint32_t chunk_records_ = 0;
  std::uint32_t header_crc_ = 0;
  std::array<FileStamp, WEEK_COUNT + 1> before_{};
  std::array<FileStamp, WEEK_COUNT + 1> after_{};
  std::array<std::uint64_t, WEEK_COUNT + 2> hours_offset_{};  // [WEEK_COUNT + 1]: the marks
  std::array<bool, WEEK_COUNT + 1> converted_{};
  std::array<bool, WEEK_COUNT + 1> restored_{};
  // Weeks whose hours were saved whole, which a conversion may have begun,
  // and weeks in hand put back since the conversion last went on.
  std::array<bool, WEEK_COUNT + 1> saved_{};
  std::array<bool, WEEK_COUNT + 1> put_back_{};
  bool undo_begun_ = false;
  std::uint32_t marks_ = 0;  // valid marks so far
};

}  // namespace zentharo
