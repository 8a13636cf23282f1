/*
 * Keeps, in one file, the hours of the week files as they were before conversion, and a log of how
 * far the run has come. The file is a header, then each week's hours in chunks with a checksum
 * each, then marks of fixed length added at the end. Create builds it under a temporary name and
 * renames it; Open reads it back and replays the marks through Apply, as AppendMark does for new
 * ones. SaveAhead and Flush must come before a week is written, since state() takes a week without
 * whole saved hours as unchanged.
 */
#include "weekfiles/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "weekfiles/checksum.h"
#include "weekfiles/journal_format.h"
#include "weekfiles/record_stream.h"

namespace zentharo {
namespace {

namespace jf = journal_format;

// The lowest byte goes first whatever the byte order of the machine, so Get32 and Get64 read the
// same value anywhere.
void Put32(char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(value >> (8 * i));
}
void Put64(char* at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<char>(value >> (8 * i));
}
std::uint32_t Get32(const char* at) {
  std::uint32_t value = 0;
  // Without the cast to unsigned char, a byte from 0x80 up could be negative and spoil the higher
  // bits.
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(at[i])} << (8 * i);
  return value;
}
std::uint64_t Get64(const char* at) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * i);
  return value;
}

std::uint32_t Crc(std::uint32_t crc, const char* bytes, std::size_t length) {
  return Crc32(crc, bytes, length);
}

// The checksum of a chunk of saved hours, tied to its week and place.
std::uint32_t ChunkCrc(int week, std::uint64_t chunk, const char* hours, std::size_t length) {
  // With week and chunk number in the sum, a whole chunk that turns up in another chunk's place
  // fails the check.
  char place[8];
  Put32(place, static_cast<std::uint32_t>(week));
  Put32(place + 4, static_cast<std::uint32_t>(chunk));
  return Crc(Crc(0, place, sizeof place), hours, length);
}

// A build for measuring only, that keeps no journal at all.
#ifdef ZENTHARO_BENCH_WITHOUT_JOURNAL
constexpr bool kKeepsJournal = false;
#else
// When false, marks change only the state in memory, Open finds no journal, and PutBack refuses.
constexpr bool kKeepsJournal = true;
#endif

Fault JournalFault(const std::string& what, Error error) {
  return {jf::kJournalName, what + ": " + ErrorText(error)};
}

}  // namespace

// One buffer, made at first use, serves Open, WriteHours and PutBack in turn. Its size comes from
// chunk_records_, which must be set before, and leaves room for the checksum behind a full chunk.
// Its contents start out undefined.
char* Journal::ChunkBuffer() {
  if (chunk_ == nullptr) {
    chunk_ = std::make_unique_for_overwrite<char[]>(std::size_t{chunk_records_} * HOUR_LENGTH +
                                                    jf::kChunkCrcLength);
  }
  return chunk_.get();
}

// The marks begin where the hours of the last week end.
std::uint64_t Journal::MarkOffset(std::uint32_t index) const {
  return hours_offset_[WEEK_COUNT + 1] + std::uint64_t{index} * jf::kMarkLength;
}

// Gives an empty string when the chunk is whole, else what is wrong with it. `index` must be below
// the week's number of chunks, or the subtraction wraps. With 2500 records and 1000 to a chunk,
// chunk 2 holds the last 500; the chunks before it are full, so its offset is a plain multiple.
std::string Journal::ReadChunk(int week, std::uint64_t index, char* chunk) {
  const std::uint64_t records = before_[week].size / RECORD_LENGTH;
  const std::size_t length =
      static_cast<std::size_t>(std::min<std::uint64_t>(records - index * chunk_records_,
                                                       chunk_records_)) *
      HOUR_LENGTH;
  const std::uint64_t offset =
      hours_offset_[week] + index * (std::uint64_t{chunk_records_} * HOUR_LENGTH + jf::kChunkCrcLength);
  bool ended = false;
  if (const Error error = ReadFully(*file_, offset, chunk, length + jf::kChunkCrcLength, &ended)) {
    return "cannot read: " + ErrorText(error);
  }
  if (ended) return "ends before the saved hours of " + WeekFileName(week);
  if (Get32(chunk + length) != ChunkCrc(week, index, chunk, length)) {
    return "the saved hours of " + WeekFileName(week) + " fail their checksum";
  }
  return "";
}

// The place of every chunk and mark follows from the sizes in before_ and from chunk_records_. The
// header stores both, so Open arrives at the same offsets as Create. The entry after the last week
// is where the marks start.
void Journal::ComputeOffsets() {
  std::uint64_t offset = jf::kHeaderLength;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    hours_offset_[week] = offset;
    const std::uint64_t records = before_[week].size / RECORD_LENGTH;
    // Rounded up, as a part-filled last chunk has a checksum too: 2500 records at 1000 to a chunk
    // give 3499 / 1000 = 3.
    const std::uint64_t chunks = (records + chunk_records_ - 1) / chunk_records_;
    offset += records * HOUR_LENGTH + chunks * jf::kChunkCrcLength;
  }
  hours_offset_[WEEK_COUNT + 1] = offset;
}

// Derives the state from the flags that the marks have set. With weeks 1 to 3 converted, an undo
// begun and week 1 restored, week 2 may be partway through and week 3 still counts as converted.
WeekState Journal::state(int week) const {
  if (restored_[week]) return WeekState::kRestored;
  if (converted_[week]) {
    if (undo_begun_) {
      // An undo restores the converted weeks in order: the first one not yet
      // restored is the one it may be partway through.
      int first = 1;
      while (first <= WEEK_COUNT && (!converted_[first] || restored_[first])) ++first;
      if (first == week) return WeekState::kMaybeRestored;
    }
    return WeekState::kConverted;
  }
  // Saved hours without a mark mean that writing the week may have begun. A put-back mark takes
  // that doubt away until the run is resumed.
  return saved_[week] && !put_back_[week] ? WeekState::kMaybeConverted : WeekState::kUnchanged;
}

bool Journal::Finished() const {
  // No mark clears undo_begun_, so a journal with an undo in it does not count as finished again.
  if (undo_begun_) return false;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (!converted_[week]) return false;
  }
  return true;
}

// Changes memory only, and serves both new marks and those Open reads, so both lead to the same
// state. `week` indexes the arrays and must be from 1 to WEEK_COUNT for a mark about a week; the
// other marks ignore it.
void Journal::Apply(std::uint32_t kind, int week, const FileStamp& stamp) {
  switch (static_cast<jf::MarkKind>(kind)) {
    case jf::MarkKind::kWeekConverted:
      converted_[week] = true;
      after_[week] = stamp;
      break;
    case jf::MarkKind::kWeekPutBack:
      put_back_[week] = true;
      break;
    case jf::MarkKind::kResumed:
      // A resumed run may write these weeks again, so having been put back no longer proves them
      // unchanged.
      put_back_.fill(false);
      break;
    case jf::MarkKind::kUndoBegun:
      undo_begun_ = true;
      break;
    case jf::MarkKind::kWeekRestored:
      restored_[week] = true;
      after_[week] = stamp;
      break;
  }
}

// The flags change only after the mark is written and, if asked for, flushed. A write that fails
// leaves marks_ as it was, so the next mark goes over the same slot.
Fault Journal::AppendMark(std::uint32_t kind, int week, const FileStamp& stamp, bool flush) {
  if (!kKeepsJournal) {
    Apply(kind, week, stamp);
    return {};
  }
  char mark[jf::kMarkLength] = {};
  Put32(mark, kind);
  Put32(mark + 4, static_cast<std::uint32_t>(week));
  Put64(mark + 8, stamp.size);
  Put64(mark + 16, static_cast<std::uint64_t>(stamp.modified_ns));
  // The mark's own index lets Open refuse a mark that stands in another slot.
  Put32(mark + 24, marks_);
  // Starting from the header's checksum ties the mark to this journal: bytes left from one with
  // another header do not pass.
  Put32(mark + jf::kMarkCrcOffset, Crc(header_crc_, mark, jf::kMarkCrcOffset));
  const std::uint64_t offset = MarkOffset(marks_);
  if (const Error error = WriteFully(*file_, offset, mark, sizeof mark)) {
    return JournalFault("cannot write", error);
  }
  ++marks_;
  if (flush) {
    if (Fault fault = Flush()) return fault;
  }
  Apply(kind, week, stamp);
  return {};
}

// Not flushed: if a crash loses the mark, the week reads as kMaybeConverted, which is still true
// of it.
Fault Journal::MarkConverted(int week, const FileStamp& after) {
  return AppendMark(static_cast<std::uint32_t>(jf::MarkKind::kWeekConverted), week, after, false);
}
// A lost mark does no harm here either, as the week then reads as kMaybeConverted although its
// hours are back.
Fault Journal::MarkPutBack(int week) {
  return AppendMark(static_cast<std::uint32_t>(jf::MarkKind::kWeekPutBack), week, {}, false);
}
// Flushed, because state() lets only one week be partway through an undo. If the mark of week 2
// were lost while week 3 was being restored, week 3 would read as kConverted with some of its
// hours already back.
Fault Journal::MarkRestored(int week, const FileStamp& after) {
  return AppendMark(static_cast<std::uint32_t>(jf::MarkKind::kWeekRestored), week, after, true);
}
// Must be on disk before a put-back week is written again, or a crash would leave a half-converted
// week that reads as unchanged.
Fault Journal::MarkResumed() {
  return AppendMark(static_cast<std::uint32_t>(jf::MarkKind::kResumed), 0, {}, true);
}
// Must be on disk before the first week is restored, or a half-restored week would read as
// kConverted.
Fault Journal::MarkUndoBegun() {
  return AppendMark(static_cast<std::uint32_t>(jf::MarkKind::kUndoBegun), 0, {}, true);
}

// *journal is set only with kFound, and *problem only with kDamaged.
Journal::Found Journal::Open(FileSystem& file_system, std::unique_ptr<Journal>* journal,
                             std::string* problem) {
  if (!kKeepsJournal) return Found::kNone;
  std::unique_ptr<Journal> read(new Journal);
  if (const Error error = file_system.Open(jf::kJournalName, FileSystem::Access::kOwn, &read->file_)) {
    // Only a missing file counts as no journal. Any other failure is damage, so that a journal
    // that cannot be opened is not passed over.
    if (error == ENOENT) return Found::kNone;
    *problem = error == ELOOP    ? "is a symbolic link, not a journal"
               : error == EISDIR ? "is a directory, not a journal"
                                 : "cannot open: " + ErrorText(error);
    return Found::kDamaged;
  }
  auto damaged = [&](std::string what) {
    *problem = std::move(what);
    read->file_->Close();
    return Found::kDamaged;
  };

  FileStatus status;
  if (const Error error = read->file_->Status(&status)) {
    return damaged("cannot read its status: " + ErrorText(error));
  }
  if (status.kind != FileKind::kRegular) return damaged("is not a regular file");

  char header[jf::kHeaderLength];
  bool ended = false;
  if (const Error error = ReadFully(*read->file_, 0, header, sizeof header, &ended)) {
    return damaged("cannot read: " + ErrorText(error));
  }
  if (ended || std::memcmp(header, jf::kMagic, sizeof jf::kMagic) != 0) {
    return damaged("is not a journal of this program (its magic number is wrong)");
  }
  if (const std::uint32_t version = Get32(header + 8);
      version != jf::kVersion && version != jf::kFirstVersion) {
    return damaged("is a journal of format version " + std::to_string(version) +
                   ", which this program does not read");
  }
  // Kept for later, as the checksum of every mark starts from it.
  read->header_crc_ = Crc(0, header, jf::kHeaderCrcOffset);
  if (Get32(header + jf::kHeaderCrcOffset) != read->header_crc_) {
    return damaged("its header fails its checksum");
  }
  read->chunk_records_ = Get32(header + 12);
  read->zone_ = ZoneByLetter(std::string_view(header + 16, 1));
  // A chunk size of 0 would divide by zero in ComputeOffsets, and the upper limit bounds the
  // buffer that ChunkBuffer makes.
  if (read->chunk_records_ == 0 || read->chunk_records_ > jf::kMaxChunkRecords ||
      read->zone_ == nullptr) {
    return damaged("its header holds values this program does not know");
  }
  read->run_time_ = static_cast<std::int64_t>(Get64(header + 24));
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const char* entry = header + jf::kWeekEntriesOffset + (week - 1) * jf::kWeekEntryLength;
    read->before_[week] = {Get64(entry), static_cast<std::int64_t>(Get64(entry + 8))};
  }
  read->ComputeOffsets();

  // The marks, up to the first one that was not written whole.
  for (;;) {
    char mark[jf::kMarkLength];
    const std::uint64_t offset = read->MarkOffset(read->marks_);
    if (const Error error = ReadFully(*read->file_, offset, mark, sizeof mark, &ended)) {
      return damaged("cannot read: " + ErrorText(error));
    }
    // A mark cut short by a crash ends the log without being an error. marks_ then points at its
    // slot, so the next AppendMark overwrites it.
    if (ended || Get32(mark + jf::kMarkCrcOffset) != Crc(read->header_crc_, mark, jf::kMarkCrcOffset) ||
        Get32(mark + 24) != read->marks_) {
      break;
    }
    const std::uint32_t kind = Get32(mark);
    const auto week = static_cast<int>(Get32(mark + 4));
    using Kind = jf::MarkKind;
    const bool about_a_week = kind == static_cast<std::uint32_t>(Kind::kWeekConverted) ||
                              kind == static_cast<std::uint32_t>(Kind::kWeekPutBack) ||
                              kind == static_cast<std::uint32_t>(Kind::kWeekRestored);
    const bool about_the_run = kind == static_cast<std::uint32_t>(Kind::kResumed) ||
                               kind == static_cast<std::uint32_t>(Kind::kUndoBegun);
    // A mark with a good checksum was written whole, so an unknown kind or week is damage and not
    // a torn end. A week number too large for int turns negative and fails the range test.
    if (about_a_week ? week < 1 || week > WEEK_COUNT : !about_the_run || week != 0) {
      return damaged("holds a progress mark this program does not know");
    }
    read->Apply(kind, week, {Get64(mark + 8), static_cast<std::int64_t>(Get64(mark + 16))});
    ++read->marks_;
  }

  // The saved hours of every converted week must hold: they are the only
  // copy of its Eastern times. So must those of PWEEK-01, which the
  // journal had when it took its name. Any other week was begun only if
  // its hours are whole: a run writes no week before they are on disk.
  char* const chunk = read->ChunkBuffer();
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const std::uint64_t records = read->before_[week].size / RECORD_LENGTH;
    read->saved_[week] = true;
    for (std::uint64_t index = 0; index * read->chunk_records_ < records; ++index) {
      std::string wrong = read->ReadChunk(week, index, chunk);
      if (wrong.empty()) continue;
      if (read->converted_[week] || week == 1) return damaged(std::move(wrong));
      // The week now reads as unchanged, and SaveAhead will write its hours anew.
      read->saved_[week] = false;
      break;
    }
  }
  *journal = std::move(read);
  return Found::kFound;
}

// True only if a file was removed; a missing one and a failed removal both give false. The
// temporary name belongs to a journal that was not renamed, and Create renames before it returns a
// journal for use.
bool Journal::RemoveLeftover(FileSystem& file_system) {
  return file_system.Remove(jf::kJournalTempName) == 0;
}

// Writes the hours first, then the header, flushes, renames and flushes the folder, so that the
// journal's own name appears only on a whole file. A failure before the rename removes the
// temporary file. The journal keeps a pointer to `zone`, which must outlive it.
Fault Journal::Create(FileSystem& file_system, const ZoneChoice& zone, std::int64_t run_time,
                      bool replace, std::unique_ptr<Journal>* journal,
                      std::uint64_t most_records) {
  std::unique_ptr<Journal> made(new Journal);
  made->zone_ = &zone;
  made->run_time_ = run_time;
  made->chunk_records_ = jf::kChunkRecords;
  if (!kKeepsJournal) {
    *journal = std::move(made);
    return {};
  }
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const std::string name = WeekFileName(week);
    FileStatus status;
    if (const Error error = file_system.Status(name, &status)) {
      return {name, "cannot read the file's status: " + ErrorText(error)};
    }
    // Taken before anything is saved: the offsets come from these sizes, and WriteHours refuses a
    // week whose size has changed since.
    made->before_[week] = StampOf(status);
  }
  made->ComputeOffsets();

  if (const Error error = file_system.Create(jf::kJournalTempName, &made->file_)) {
    return JournalFault("cannot create " + std::string(jf::kJournalTempName), error);
  }
  auto fail = [&](Fault fault) {
    made->file_->Close();
    file_system.Remove(jf::kJournalTempName);
    return fault;
  };
  // Starting at week 1 makes sure that its hours are saved whatever most_records is, as Open
  // demands them.
  if (Fault fault = made->SaveAhead(file_system, 1, most_records)) return fail(fault);

  char header[jf::kHeaderLength] = {};
  std::memcpy(header, jf::kMagic, sizeof jf::kMagic);
  Put32(header + 8, jf::kVersion);
  Put32(header + 12, made->chunk_records_);
  header[16] = zone.letter;
  Put64(header + 24, static_cast<std::uint64_t>(run_time));
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    char* entry = header + jf::kWeekEntriesOffset + (week - 1) * jf::kWeekEntryLength;
    Put64(entry, made->before_[week].size);
    Put64(entry + 8, static_cast<std::uint64_t>(made->before_[week].modified_ns));
  }
  made->header_crc_ = Crc(0, header, jf::kHeaderCrcOffset);
  Put32(header + jf::kHeaderCrcOffset, made->header_crc_);
  if (const Error error = WriteFully(*made->file_, 0, header, sizeof header)) {
    return fail(JournalFault("cannot write", error));
  }
  // The contents must be on disk before the name is, or a crash could leave a journal with parts
  // missing.
  if (const Error error = made->file_->Flush()) {
    return fail(JournalFault("cannot flush to disk", error));
  }
  if (const Error error = file_system.Rename(jf::kJournalTempName, jf::kJournalName, replace)) {
    return fail(JournalFault("cannot rename " + std::string(jf::kJournalTempName), error));
  }
  // Once renamed, the journal is whole and stays: a run that finds it
  // with no week converted removes it.
  if (const Error error = file_system.FlushFolder()) {
    made->file_->Close();
    return {".", "cannot flush the folder to disk: " + ErrorText(error)};
  }
  *journal = std::move(made);
  return {};
}

// Saves `week`, even if it was saved before, and then later weeks while the total stays within
// most_records. Converted weeks are passed over, since their files no longer hold the old hours.
// The hours are not flushed here: Flush must follow before any of these weeks is written.
Fault Journal::SaveAhead(FileSystem& file_system, int week, std::uint64_t most_records) {
  std::uint64_t records = 0;
  for (int next = week; next <= WEEK_COUNT; ++next) {
    if (converted_[next] || (saved_[next] && next != week)) continue;
    records += before_[next].size / RECORD_LENGTH;
    // The limit does not hold back `week` itself. With a limit of 1000 and weeks of 600, 300 and
    // 200 records, the totals are 600, 900 and 1100, so the third is left for a later call.
    if (next != week && records > most_records) break;
    if (kKeepsJournal) {
      if (Fault fault = WriteHours(file_system, next)) return fault;
    }
    saved_[next] = true;
  }
  return {};
}

Fault Journal::Flush() {
  if (!kKeepsJournal) return {};
  if (const Error error = file_->Flush()) return JournalFault("cannot flush to disk", error);
  return {};
}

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
  // The week's room in the journal was laid out for the old size; more records would run into the
  // next week's hours.
  if (status.size != before_[week].size) {
    week_file->Close();
    return {name, "is not the file the journal describes"};
  }

  // The buffer's hours go into chunks, each written once it is full or
  // the week ends.
  char* const chunk = ChunkBuffer();
  const std::uint64_t week_start = hours_offset_[week];
  std::uint64_t offset = week_start;
  const std::uint64_t total = status.size / RECORD_LENGTH;
  const std::size_t per_chunk = chunk_records_;
  Fault journal_fault;
  bool wrote = false;
  const std::string fault = StreamRecords(
      *week_file, total, kRecordsPerBuffer,
      [&](std::uint64_t first, char* records, std::size_t count) {
        // Buffers and chunks need not line up. With 1000 records to a chunk, a buffer of 300 from
        // record 900 gives 100 to finish chunk 0, which is written, and 200 that wait in chunk 1
        // for the next buffer. After a journal fault the remaining buffers are passed over.
        for (std::size_t done = 0; done < count && !journal_fault;) {
          const std::uint64_t at = first + done;
          const std::size_t in_chunk = static_cast<std::size_t>(at % per_chunk);
          const std::size_t take = std::min(count - done, per_chunk - in_chunk);
          CopyHours(records + done * RECORD_LENGTH, take, chunk + in_chunk * HOUR_LENGTH);
          done += take;
          if (in_chunk + take < per_chunk && at + take < total) continue;
          const std::size_t length = (in_chunk + take) * HOUR_LENGTH;
          Put32(chunk + length, ChunkCrc(week, at / per_chunk, chunk, length));
          if (const Error error =
                  WriteFully(*file_, offset, chunk, length + jf::kChunkCrcLength)) {
            journal_fault = JournalFault("cannot write", error);
          }
          offset += length + jf::kChunkCrcLength;
        }
        // The records were only read, so no change is reported.
        return false;
      },
      &wrote);
  week_file->Close();  // only read, so its outcome changes nothing
  if (!fault.empty()) return {name, fault};
  if (journal_fault) return journal_fault;
  // The hours start for the disk while other work goes on.
  file_->StartWriteback(week_start, offset - week_start);
  return {};
}

// Writes the saved hours back over the week file and gives its new stamp in *after. The file is
// flushed before returning, so a mark the caller then adds cannot reach the disk ahead of the
// hours it speaks of.
Fault Journal::PutBack(FileSystem& file_system, int week, FileStamp* after) {
  const std::string name = WeekFileName(week);
  if (!kKeepsJournal) return {name, "cannot be put back: this build keeps no journal"};
  std::unique_ptr<File> week_file;
  if (const Error error = file_system.Open(name, FileSystem::Access::kUpdate, &week_file)) {
    return {name, "cannot open for update: " + ErrorText(error)};
  }
  FileStatus status;
  if (const Error error = week_file->Status(&status)) {
    return {name, "cannot read the file's status: " + ErrorText(error)};
  }
  if (status.kind != FileKind::kRegular || status.size != before_[week].size) {
    return {name, "is not the file the journal describes"};
  }

  const std::uint64_t total = status.size / RECORD_LENGTH;
  const std::size_t per_chunk = chunk_records_;
  char* const chunk = ChunkBuffer();
  // No chunk has this index, so the first record loads its chunk.
  std::uint64_t loaded = ~std::uint64_t{0};  // the chunk in `chunk`
  auto load = [&](std::uint64_t index) -> Fault {
    if (std::string problem = ReadChunk(week, index, chunk); !problem.empty()) {
      return {jf::kJournalName, std::move(problem)};
    }
    loaded = index;
    return {};
  };
  Fault journal_fault;
  bool wrote = false;
  std::string fault = StreamRecords(
      *week_file, total, kRecordsPerBuffer,
      [&](std::uint64_t first, char* records, std::size_t count) {
        bool changed = false;
        for (std::size_t done = 0; done < count && !journal_fault;) {
          const std::uint64_t at = first + done;
          // ReadChunk checks the whole chunk before an hour of it is used, and a chunk is loaded
          // again only when the records move on to another.
          if (at / per_chunk != loaded && (journal_fault = load(at / per_chunk))) break;
          const std::size_t in_chunk = static_cast<std::size_t>(at % per_chunk);
          const std::size_t take = std::min(count - done, per_chunk - in_chunk);
          changed |= PutHours(records + done * RECORD_LENGTH, take,
                              chunk + in_chunk * HOUR_LENGTH);
          done += take;
        }
        return changed;
      },
      &wrote);
  if (!fault.empty()) return {name, fault};
  if (journal_fault) return journal_fault;
  if (const Error error = week_file->Flush()) return {name, "cannot flush to disk: " + ErrorText(error)};
  // Read anew after the last write, since writing changes the modification time that goes into the
  // stamp.
  if (const Error error = week_file->Status(&status)) {
    return {name, "cannot read the file's status: " + ErrorText(error)};
  }
  *after = StampOf(status);
  week_file->Close();  // on disk already, so a failed close changes nothing
  return {};
}

// Closes the file first, so the journal takes no more marks or reads after this, even if the
// removal fails.
Fault Journal::Remove(FileSystem& file_system) {
  if (!kKeepsJournal) return {};
  file_->Close();
  if (const Error error = file_system.Remove(jf::kJournalName)) {
    return JournalFault("cannot remove", error);
  }
  // Until the folder is on disk, a crash could bring the removed journal back.
  if (const Error error = file_system.FlushFolder()) {
    return {".", "cannot flush the folder to disk: " + ErrorText(error)};
  }
  return {};
}

}  // namespace zentharo
