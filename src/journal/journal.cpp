/*
 * Keeps a write-ahead record of the hour characters of the week files, together with the
 * conversions made to them and the marks of their progress. Create and CreateAgain both go through
 * Make, which fills a file under a temporary name and then renames it, while Open reads such a
 * file back and decides which weeks' hours can be used. Hours travel in checksummed chunks through
 * one buffer, shared by LoadChunk and WriteHours, so either of them overwrites what SavedHours
 * last pointed at. Marks are appended after the hours and counted in marks_. The header has to be
 * in place before Begin, the buffer or an offset is used.
 */
#include "journal/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "weekset/record_stream.h"

namespace zentharo {
namespace {

namespace jf = journal_format;

// Puts the system's reason after the action that failed, so callers pass a bare phrase such as
// "cannot write" without a colon.
Fault JournalFault(const std::string& what, Error error) {
  return {jf::kJournalName, what + ": " + ErrorText(error)};
}

// Gives one shift per conversion, oldest first, the order in which the header stores them. The
// dereference relies on each letter in the header naming a known zone.
std::vector<int> ShiftsOf(const jf::Header& header) {
  std::vector<int> shifts;
  for (int i = 0; i < header.conversions; ++i) {
    shifts.push_back(HourShift(*ZoneByLetter(std::string_view(&header.conversion[i].letter, 1))));
  }
  return shifts;
}

}  // namespace

// Device and inode are kept beside size and time so that a file replaced by another of the same
// size and time still gives a different stamp.
Stamp StampOf(const FileStatus& status) {
  return {status.size, status.modified_ns, status.device, status.inode};
}

// The letter is a single character with no terminating null, hence the view of length 1. The index
// counts from 0, the oldest conversion, and is not checked against conversions().
const ZoneChoice& Journal::zone(int conversion) const {
  return *ZoneByLetter(std::string_view(&header_.conversion[conversion].letter, 1));
}

// Has to run once header_ holds its final list of conversions: Open calls it after decoding the
// header, Make before writing one. Later changes to the header would not reach levels_.
void Journal::Begin() { levels_ = HourLevels(ShiftsOf(header_)); }

// Allocates on first use, with room for a full chunk and its checksum, and keeps that size from
// then on, so header_.chunk_records must be known by the first call and not change after it. The
// bytes start uninitialised; callers fill what they use.
char* Journal::ChunkBuffer() {
  if (chunk_ == nullptr) {
    chunk_ = std::make_unique_for_overwrite<char[]>(std::size_t{header_.chunk_records} * HOUR_LENGTH +
                                                    jf::kChunkCrcLength);
  }
  return chunk_.get();
}

Fault Journal::LoadChunk(int week, std::uint64_t index, bool checked) {
  char* const chunk = ChunkBuffer();
  // Forgets the buffered chunk before the read overwrites it. Weeks count from 1, so 0 matches
  // none, and a read that fails halfway cannot leave SavedHours taking the buffer for the old
  // chunk.
  chunk_week_ = 0;
  const std::size_t length = jf::ChunkHoursLength(header_, week, index);
  bool ended = false;
  if (const Error error = ReadFully(*file_, jf::ChunkOffset(header_, week, index), chunk,
                                    length + jf::kChunkCrcLength, &ended)) {
    return JournalFault("cannot read", error);
  }
  // The read asks for the checksum as well as the hours, so a file that ends inside the last four
  // bytes of a chunk is also cut short.
  if (ended) return {jf::kJournalName, "cut short before the Eastern times of " + WeekFileName(week)};
  if (!checked) {
    chunk_week_ = week;
    chunk_index_ = index;
    return {};
  }
  // The checksum follows the hours with its lowest byte first: bytes 78 56 34 12 (hex) give
  // 0x12345678. The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended
  // over the higher bits.
  std::uint32_t stored = 0;
  for (int i = 0; i < 4; ++i) {
    stored |= std::uint32_t{static_cast<unsigned char>(chunk[length + static_cast<std::size_t>(i)])}
              << (8 * i);
  }
  // Week and index go into the checksum with the hours, so a whole chunk that lies in the wrong
  // place is refused too.
  if (stored != jf::ChunkCrc(week, index, chunk, length)) {
    return {jf::kJournalName, "the Eastern times it saved for " + WeekFileName(week) + " are unreadable"};
  }
  chunk_week_ = week;
  chunk_index_ = index;
  return {};
}

// Answers from the buffered chunk when it is the right one, so a caller that walks the records in
// order reads each chunk from disk once. A request never crosses a chunk's end; the caller goes on
// from first + *count.
Fault Journal::SavedHours(int week, std::uint64_t first, std::uint64_t most, const char** hours,
                          std::size_t* count) {
  const std::uint64_t index = first / header_.chunk_records;
  if (chunk_week_ != week || chunk_index_ != index) {
    // Hours this run saved, or found whole when it opened the journal,
    // are not checked again.
    if (Fault fault = LoadChunk(week, index, !checked_[week])) return fault;
  }
  // With 1000 records to a chunk, record 2500 lies in chunk 2 at place 500. If that week has 2800
  // records, chunk 2 holds 800 and 300 are there to give, or `most` if that is smaller. The
  // subtraction is unsigned, so `first` must be below records(week).
  const std::uint64_t in_chunk = first % header_.chunk_records;
  const std::uint64_t there = jf::ChunkHoursLength(header_, week, index) / HOUR_LENGTH - in_chunk;
  *hours = chunk_.get() + in_chunk * HOUR_LENGTH;
  *count = static_cast<std::size_t>(std::min(there, most));
  return {};
}

// Looks at the status alone and reads no record. Size, time, device and inode must all equal those
// in the mark, so a file that was merely touched since then gives false.
bool Journal::LooksConverted(int week, const FileStatus& now) const {
  return marked_[week] && now.kind == FileKind::kRegular && after_[week] == StampOf(now);
}

bool Journal::AnyMarkedConverted() const {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (marked_[week]) return true;
  }
  return false;
}

// Writes the mark in the place after the last whole one. marks_ grows only once the write
// succeeds, so after a failed write the next mark goes to the same place. The state in memory
// changes last, after the flush if one was asked for.
Fault Journal::AppendMark(jf::Mark mark, bool flush) {
  // The index is set here, whatever the caller put there, because Open decodes each mark against
  // its place in the sequence.
  mark.index = marks_;
  const std::string bytes = jf::EncodeMark(mark, header_.crc);
  if (const Error error =
          WriteFully(*file_, jf::MarkOffset(header_, marks_), bytes.data(), bytes.size())) {
    return JournalFault("cannot write", error);
  }
  ++marks_;
  if (flush) {
    if (Fault fault = Flush()) return fault;
  }
  if (mark.kind == jf::MarkKind::kUndoBegun) undo_begun_ = true;
  if (mark.kind == jf::MarkKind::kWeekConverted) {
    marked_[mark.week] = true;
    after_[mark.week] = mark.after;
  }
  return {};
}

// Left unflushed: if a crash loses the mark, the week merely reads as not marked converted.
Fault Journal::MarkConverted(int week, const FileStatus& after) {
  return AppendMark({jf::MarkKind::kWeekConverted, week, StampOf(after), 0}, false);
}

// Concerns no single week, so the week is 0 and the stamp empty. The flush puts the mark on disk
// before the caller can go on to the undo.
Fault Journal::MarkUndoBegun() { return AppendMark({jf::MarkKind::kUndoBegun, 0, {}, 0}, true); }

// Works from the front of the file to the back, since each step needs the one before: the header
// gives the length and offset of the marks, and the marks say which weeks must have whole hours.
// *journal is set only on kFound.
Journal::Found Journal::Open(FileSystem& file_system, std::unique_ptr<Journal>* journal,
                             std::string* problem) {
  std::unique_ptr<Journal> read(new Journal);
  if (const Error error = file_system.Open(jf::kJournalName, FileSystem::Access::kOwn, &read->file_)) {
    // A missing file is the one failure to open that is no damage, and *problem is left untouched
    // for it.
    if (error == ENOENT) return Found::kNone;
    *problem = error == ELOOP    ? "it is a symbolic link, not a journal"
               : error == EISDIR ? "it is a folder, not a journal"
                                 : "it cannot be opened: " + ErrorText(error);
    return Found::kDamaged;
  }
  // Closes the file, so it serves only once the open has succeeded; the failures above return on
  // their own.
  auto damaged = [&](std::string what) {
    *problem = std::move(what);
    read->file_->Close();
    return Found::kDamaged;
  };

  FileStatus status;
  if (const Error error = read->file_->Status(&status)) {
    return damaged("it cannot be read: " + ErrorText(error));
  }
  if (status.kind != FileKind::kRegular) return damaged("it is not an ordinary file");

  // The header of any version: the short one first, then the rest of a long one.
  std::string header(jf::kHeaderLength, '\0');
  bool ended = false;
  if (const Error error = ReadFully(*read->file_, 0, header.data(), jf::kOldHeaderLength, &ended)) {
    return damaged("it cannot be read: " + ErrorText(error));
  }
  // A file shorter than the short header counts as having nothing, which is refused below as no
  // journal of this program.
  std::size_t have = ended ? 0 : jf::kOldHeaderLength;
  // Reads on only for the current version. If the long header is cut short, `have` stays at the
  // short length and DecodeHeader judges what there is.
  if (have != 0 && std::memcmp(header.data(), jf::kMagic, sizeof jf::kMagic) == 0 &&
      header[8] == static_cast<char>(jf::kVersion)) {
    if (const Error error = ReadFully(*read->file_, have, header.data() + have,
                                      jf::kHeaderLength - have, &ended)) {
      return damaged("it cannot be read: " + ErrorText(error));
    }
    if (!ended) have = jf::kHeaderLength;
  }
  if (have == 0) return damaged("it is not a journal of this program");
  if (std::string wrong = jf::DecodeHeader(std::string_view(header.data(), have), &read->header_);
      !wrong.empty()) {
    return damaged(std::move(wrong));
  }
  read->Begin();

  // The marks, up to the first one that was not written whole.
  const std::size_t mark_length = jf::MarkLength(read->header_.version);
  std::string bytes(mark_length, '\0');
  // A cut-off or undecodable mark ends the list without being damage, as a crash may leave one
  // behind. marks_ then stands at its place, so the next AppendMark writes over it.
  for (;;) {
    if (const Error error = ReadFully(*read->file_, jf::MarkOffset(read->header_, read->marks_),
                                      bytes.data(), mark_length, &ended)) {
      return damaged("it cannot be read: " + ErrorText(error));
    }
    jf::Mark mark;
    bool unknown = false;
    if (ended || !jf::DecodeMark(bytes, read->header_.version, read->header_.crc, read->marks_,
                                 &mark, &unknown)) {
      break;
    }
    // An unknown kind in a whole mark is refused rather than skipped, since its meaning could
    // change how the week files must be read.
    if (unknown) return damaged("it holds a progress mark that this version of zentharo does not know");
    ++read->marks_;
    if (mark.kind == jf::MarkKind::kUndoBegun) read->undo_begun_ = true;
    if (mark.kind == jf::MarkKind::kWeekConverted) {
      read->marked_[mark.week] = true;
      read->after_[mark.week] = mark.after;
    }
  }

  // The saved hours of PWEEK-01 must hold: the journal had them when it
  // took its name. So must those of every week marked converted: a run
  // writes no week before its hours are on disk. Any other week whose
  // hours do not hold was never written.
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    // Taken as whole until a chunk proves otherwise, so a week without records stays saved. With
    // 1000 records to a chunk and 2500 in the week, the loop loads chunks 0, 1 and 2 and stops at
    // 3, as 3000 is not below 2500.
    read->saved_[week] = read->checked_[week] = true;
    for (std::uint64_t index = 0; index * read->header_.chunk_records < read->records(week); ++index) {
      Fault wrong = read->LoadChunk(week, index);
      if (!wrong) continue;
      if (read->marked_[week] || week == 1) return damaged(std::move(wrong.what));
      // One bad chunk makes the whole week unsaved, because SaveAhead writes a week's hours from
      // the beginning.
      read->saved_[week] = read->checked_[week] = false;
      break;
    }
  }
  *journal = std::move(read);
  return Found::kFound;
}

// A failed removal gives false like a missing file does, so false does not prove that the
// temporary name is free.
bool Journal::RemoveLeftover(FileSystem& file_system) {
  return file_system.Remove(jf::kJournalTempName) == 0;
}

// The steps are header, hours, flush, rename, folder flush. Until the rename the journal under the
// real name is untouched, so a run cut short before it leaves just a temporary file, which
// RemoveLeftover clears. `made` must come with its header filled in.
Fault Journal::Make(FileSystem& file_system, std::unique_ptr<Journal> made, bool replace,
                    const std::function<Fault(Journal&)>& fill, std::unique_ptr<Journal>* journal) {
  made->Begin();
  if (const Error error = file_system.Create(jf::kJournalTempName, &made->file_)) {
    return JournalFault("cannot create " + std::string(jf::kJournalTempName), error);
  }
  // For the steps up to the rename, while the new file still has its temporary name. It closes
  // first because Windows may refuse to remove an open file.
  auto fail = [&](Fault fault) {
    made->file_->Close();
    file_system.Remove(jf::kJournalTempName);
    return fault;
  };
  const std::string header = jf::EncodeHeader(&made->header_);
  if (const Error error = WriteFully(*made->file_, 0, header.data(), header.size())) {
    return fail(JournalFault("cannot write", error));
  }
  if (Fault fault = fill(*made)) return fail(fault);
  // Write-ahead rule 1: the journal, whole, is on disk under its own name,
  // folder entry included, before any week file is written (the crash
  // test Crash.DuringAConversion fails without it).
  if (const Error error = made->file_->Flush()) {
    return fail(JournalFault("cannot flush to disk", error));
  }
  if (const Error error = file_system.Rename(jf::kJournalTempName, jf::kJournalName, replace)) {
    return fail(JournalFault("cannot rename " + std::string(jf::kJournalTempName), error));
  }
  if (const Error error = file_system.FlushFolder()) {
    made->file_->Close();
    return {".", "cannot flush the folder to disk: " + ErrorText(error)};
  }
  *journal = std::move(made);
  return {};
}

Fault Journal::Create(FileSystem& file_system, const ZoneChoice& zone, std::int64_t run_time,
                      bool replace, std::unique_ptr<Journal>* journal,
                      std::uint64_t most_records) {
  std::unique_ptr<Journal> made(new Journal);
  made->header_.conversions = 1;
  made->header_.conversion[0] = {zone.letter, run_time};
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const std::string name = WeekFileName(week);
    FileStatus status;
    if (const Error error = file_system.Status(name, &status)) {
      return {name, "cannot read the file's status: " + ErrorText(error)};
    }
    // Device and inode are stored as 0, so this stamp should be compared by size and time and not
    // as a whole with one from StampOf.
    made->header_.before[week] = {status.size, status.modified_ns, 0, 0};
  }
  // SaveAhead starts at week 1 and saves that week whatever its size, which is why Open can insist
  // on its hours.
  return Make(file_system, std::move(made), replace,
              [&](Journal& j) { return j.SaveAhead(file_system, 1, most_records); }, journal);
}

// Only the header and the hours pass to the new journal. Its marks start again from none, because
// the earlier ones speak of the conversion before this one.
Fault Journal::CreateAgain(FileSystem& file_system, Journal& earlier, const ZoneChoice& zone,
                           std::int64_t run_time, std::unique_ptr<Journal>* journal) {
  if (earlier.conversions() >= kMostConversions) {
    return {jf::kJournalName, "holds " + std::to_string(kMostConversions) +
                                  " conversions already; undo them first"};
  }
  std::unique_ptr<Journal> made(new Journal);
  made->header_ = earlier.header_;
  // The old count is the index of the new entry: with one conversion so far, it goes into
  // conversion[1] and the count becomes 2. The limit checked above keeps the index inside the
  // array.
  made->header_.conversion[made->header_.conversions++] = {zone.letter, run_time};
  // The saved hours of the first conversion, chunk by chunk: their
  // checksums tie them to their week and place only, so they copy as they are.
  auto copy = [&](Journal& j) -> Fault {
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      for (std::uint64_t index = 0; index * j.header_.chunk_records < j.records(week); ++index) {
        // Loads with the checksum tested, so a chunk gone bad stops the copy instead of passing
        // into the new journal. The buffer then holds the hours and their checksum, and both are
        // written together.
        if (Fault fault = earlier.LoadChunk(week, index)) return fault;
        const std::size_t length = jf::ChunkHoursLength(j.header_, week, index) + jf::kChunkCrcLength;
        if (const Error error = WriteFully(*j.file_, jf::ChunkOffset(j.header_, week, index),
                                           earlier.chunk_.get(), length)) {
          return JournalFault("cannot write", error);
        }
      }
      // checked_ stays false, so SavedHours tests the copied chunks when it first loads them from
      // the new journal.
      j.saved_[week] = true;
    }
    // Closed before the new journal takes its name: Windows may refuse to
    // replace a file that is open.
    earlier.file_->Close();
    return {};
  };
  return Make(file_system, std::move(made), true, copy, journal);
}

// The week asked for is written even if already saved or larger than the limit. Later weeks follow
// until the total would pass it: with a limit of 1,000,000 and weeks of 600,000, 300,000 and
// 200,000 records, the first two are saved and the third, which makes 1,100,000, ends the loop.
// Weeks already saved are passed over and do not count.
Fault Journal::SaveAhead(FileSystem& file_system, int week, std::uint64_t most_records) {
  std::uint64_t records = 0;
  for (int next = week; next <= WEEK_COUNT; ++next) {
    if (saved_[next] && next != week) continue;
    records += this->records(next);
    if (next != week && records > most_records) break;
    if (Fault fault = WriteHours(file_system, next)) return fault;
    // Set only after the week is written to its end, so a fault halfway leaves a week that was
    // unsaved as unsaved.
    saved_[next] = true;
    checked_[next] = true;
  }
  return {};
}

Fault Journal::Flush() {
  if (const Error error = file_->Flush()) return JournalFault("cannot flush to disk", error);
  return {};
}

// Copies the hours from the week file as it is now, so it has to run before that file is
// converted. The week file is opened for reading only.
Fault Journal::WriteHours(FileSystem& file_system, int week) {
  const std::string name = WeekFileName(week);
  std::unique_ptr<File> week_file;
  if (const Error error = file_system.Open(name, FileSystem::Access::kRead, &week_file)) {
    return {name, "cannot open: " + ErrorText(error)};
  }
  FileStatus status;
  if (const Error error = week_file->Status(&status)) {
    week_file->Close();
    return {name, "cannot read the file's status: " + ErrorText(error)};
  }
  const std::uint64_t total = records(week);
  // The division drops a partial record at the end: if records were 100 bytes, a file of 1,050
  // would hold 10. A longer file passes, and just the first `total` records are read.
  if (status.kind != FileKind::kRegular || status.size / RECORD_LENGTH < total) {
    week_file->Close();
    return {name, "holds fewer records than when the conversion began"};
  }

  // The buffer's hours go into chunks, each written once it is full or
  // the week's records end.
  char* const chunk = ChunkBuffer();
  // The buffer is about to be filled with hours not yet written, so it no longer stands for a
  // loaded chunk.
  chunk_week_ = 0;
  const std::uint64_t week_start = jf::HoursOffset(header_, week);
  std::uint64_t offset = week_start;
  const std::size_t per_chunk = header_.chunk_records;
  Fault journal_fault;
  bool wrote = false;
  const Fault fault = StreamRecords(
      *week_file, name, total, kRecordsPerBuffer,
      [&](std::uint64_t first, char* records, std::size_t count) {
        // Buffers and chunks need not line up, so a buffer is cut at chunk ends. With 1000 records
        // to a chunk, a buffer of 300 from record 900 gives 100 to chunk 0, which is written, and
        // 200 to the start of chunk 1. After a failed write the loop is skipped for the buffers
        // that follow.
        for (std::size_t done = 0; done < count && !journal_fault;) {
          const std::uint64_t at = first + done;
          const std::size_t in_chunk = static_cast<std::size_t>(at % per_chunk);
          const std::size_t take = std::min(count - done, per_chunk - in_chunk);
          CopyHours(records + done * RECORD_LENGTH, take, chunk + in_chunk * HOUR_LENGTH);
          done += take;
          // A part-filled chunk waits in the buffer for the next records unless the week ends
          // here, so the last chunk may be short: 2500 records end with one of 500.
          if (in_chunk + take < per_chunk && at + take < total) continue;
          const std::size_t length = (in_chunk + take) * HOUR_LENGTH;
          const std::uint32_t crc = jf::ChunkCrc(week, at / per_chunk, chunk, length);
          // Lowest byte first, the order in which LoadChunk puts the checksum together again.
          for (int i = 0; i < 4; ++i) chunk[length + static_cast<std::size_t>(i)] = static_cast<char>(crc >> (8 * i));
          if (const Error error =
                  WriteFully(*file_, offset, chunk, length + jf::kChunkCrcLength)) {
            journal_fault = JournalFault("cannot write", error);
          }
          // Chunks lie one after another with their checksums between them, so the offset moves by
          // both lengths and ends just past the week's hours.
          offset += length + jf::kChunkCrcLength;
        }
        return false;
      },
      &wrote);
  week_file->Close();  // only read, so its outcome changes nothing
  if (fault) return fault;
  if (journal_fault) return journal_fault;
  // The hours start for the disk while other work goes on.
  file_->StartWriteback(week_start, offset - week_start);
  return {};
}

// Closes before removing, as Windows may refuse to remove an open file, so the object can read and
// write no more even if the removal fails. Without the folder flush a crash could bring the
// journal back.
Fault Journal::Remove(FileSystem& file_system) {
  file_->Close();
  if (const Error error = file_system.Remove(jf::kJournalName)) {
    return JournalFault("cannot remove", error);
  }
  if (const Error error = file_system.FlushFolder()) {
    return {".", "cannot flush the folder to disk: " + ErrorText(error)};
  }
  return {};
}

}  // namespace zentharo
