#include "journal/writer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/checksum.h"
#include "core/record_identity.h"

namespace zentharo {

namespace jf = journal_format;

namespace {

Fault JournalFault(Step step, Error error) {
  return Fault::System(jf::kJournalName, step, error);
}

Fault FolderFlushFault(Error error) {
  return Fault::System(".", Step::kFlushFolder, error);
}

// The header's entry for a week saved afresh: the file as it is now, and
// the new conversion, at `added`, alone. The fault names the week file.
Fault FreshWeek(FileSystem& file_system, const WeekStatus& status_of, int week, int added,
                jf::Header* header) {
  const std::string name = WeekFileName(week);
  FileStatus status;
  if (const Error error = status_of ? status_of(week, &status) : file_system.Status(name, &status)) {
    return Fault::System(name, Step::kReadStatus, error);
  }
  header->before[week] = {status.size, status.modified_ns, 0, 0};
  header->identity[week] = IdentityKind::kCrc;
  header->week_conversions[week] = static_cast<std::uint8_t>(1u << added);
  return {};
}

}  // namespace

Fault JournalWriter::Make(FileSystem& file_system, std::unique_ptr<JournalWriter> made,
                          bool replace, const std::function<Fault(JournalWriter&)>& fill,
                          std::unique_ptr<JournalWriter>* writer) {
  if (const Error error = file_system.Create(jf::kJournalTempName, &made->file_)) {
    return JournalFault(Step::kCreateTemporary, error);
  }
  auto fail = [&](Fault fault) {
    made->file_->Close();
    file_system.Remove(jf::kJournalTempName);
    return fault;
  };
  const std::string header = jf::EncodeHeader(&made->contents_->header);
  if (const Error error = WriteFully(*made->file_, 0, header.data(), header.size())) {
    return fail(JournalFault(Step::kWrite, error));
  }
  if (Fault fault = fill(*made)) return fail(fault);
  // The header again, now with every week's fingerprint.
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    made->contents_->header.saved_first[week] = made->contents_->holds_hours[week];
  }
  const std::string whole = jf::EncodeHeader(&made->contents_->header);
  if (const Error error = WriteFully(*made->file_, 0, whole.data(), whole.size())) {
    return fail(JournalFault(Step::kWrite, error));
  }
  // Write-ahead rule 1: the journal, whole, is on disk under its own name,
  // folder entry included, before any week file is written. A crash can
  // then leave a half-made journal only under the temporary name, which no
  // run takes for a journal (Crash.DuringAConversion fails without it).
  if (const Error error = made->file_->Flush()) {
    return fail(JournalFault(Step::kFlush, error));
  }
  made->unflushed_hours_ = false;
  if (const Error error = file_system.Rename(jf::kJournalTempName, jf::kJournalName, replace)) {
    return fail(JournalFault(Step::kRenameTemporary, error));
  }
  if (const Error error = file_system.FlushFolder()) {
    made->file_->Close();
    return FolderFlushFault(error);
  }
  *writer = std::move(made);
  return {};
}

Fault JournalWriter::Create(FileSystem& file_system, const ZoneChoice& zone, std::int64_t run_time,
                            bool replace, const FirstHours& first_hours,
                            std::unique_ptr<JournalWriter>* writer, const WeekStatus& status) {
  std::unique_ptr<JournalWriter> made(new JournalWriter);
  jf::Header& header = made->contents_->header;
  header.conversions = 1;
  header.conversion[0] = {zone.letter, run_time};
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (Fault fault = FreshWeek(file_system, status, week, 0, &header)) return fault;
  }
  return Make(file_system, std::move(made), replace, first_hours, writer);
}

namespace {

// The earlier conversions that the weeks `plan` keeps still take, as bits.
std::uint8_t KeptConversions(const JournalContents& earlier, const RebuildPlan& plan) {
  std::uint8_t kept = 0;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (plan.weeks[week] == RebuildPlan::Week::kKeep) kept |= earlier.week_conversions(week);
  }
  return kept;
}

}  // namespace

bool JournalWriter::RebuildFits(const JournalContents& earlier, const RebuildPlan& plan) {
  return std::popcount(KeptConversions(earlier, plan)) < kMostConversions;
}

namespace {

// The conversions of `before` that `kept` holds, in their order, then the
// new one to `zone`, into *header; gives the place of the new one, and in
// place[i] that of earlier conversion i.
int TakeConversions(const JournalContents& before, std::uint8_t kept, const ZoneChoice& zone,
                    std::int64_t run_time, jf::Header* header, int* place) {
  for (int i = 0; i < before.conversions(); ++i) {
    if ((kept >> i) & 1) {
      place[i] = header->conversions;
      header->conversion[header->conversions++] = before.header.conversion[i];
    }
  }
  const int added = header->conversions++;
  header->conversion[added] = {zone.letter, run_time};
  return added;
}

// The conversions, as bits of the new header, that a week kept or reset
// by `plan` takes: its earlier ones at their new places when kept, and the
// new one, at `added`, when reset or converted once more.
std::uint8_t TakenByWeek(const JournalContents& before, const RebuildPlan& plan, int week,
                         const int* place, int added) {
  const RebuildPlan::Week what = plan.weeks[week];
  std::uint8_t taken = 0;
  if (what == RebuildPlan::Week::kKeep) {
    for (int i = 0; i < before.conversions(); ++i) {
      if ((before.week_conversions(week) >> i) & 1) taken |= static_cast<std::uint8_t>(1u << place[i]);
    }
  }
  if (what == RebuildPlan::Week::kReset || plan.again[week]) {
    taken |= static_cast<std::uint8_t>(1u << added);
  }
  return taken;
}

// The header of the journal that `before` and `plan` make, with the new
// conversion to `zone`, in *header. The fault names a week file.
Fault RebuiltHeader(FileSystem& file_system, const WeekStatus& status, const JournalContents& before,
                    const RebuildPlan& plan, const ZoneChoice& zone, std::int64_t run_time,
                    jf::Header* header) {
  header->version = jf::kVersion;
  header->chunk_records = before.header.chunk_records;
  // The conversions still taken, in their order, then the new one.
  int place[kMostConversions] = {};
  const int added =
      TakeConversions(before, KeptConversions(before, plan), zone, run_time, header, place);
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (plan.weeks[week] == RebuildPlan::Week::kFresh) {
      if (Fault fault = FreshWeek(file_system, status, week, added, header)) return fault;
      continue;
    }
    header->before[week] = before.header.before[week];
    header->identity[week] = before.header.identity[week];
    header->week_conversions[week] = TakenByWeek(before, plan, week, place, added);
  }
  return {};
}

}  // namespace

Fault JournalWriter::CopySavedHours(JournalReader& earlier, int week) {
  const jf::Header& header = contents_->header;
  std::uint32_t fingerprint = 0;
  for (std::uint64_t index = 0; index * header.chunk_records < contents_->records(week); ++index) {
    const char* bytes = nullptr;
    std::size_t length = 0;
    if (Fault fault = earlier.StoredChunk(week, index, &bytes, &length)) return fault;
    fingerprint =
        jf::Fingerprint(fingerprint, jf::StoredChunkCrc(bytes, length - jf::kChunkCrcLength));
    if (const Error error = WriteFully(*file_, jf::ChunkOffset(header, week, index), bytes, length)) {
      return JournalFault(Step::kWrite, error);
    }
  }
  contents_->header.fingerprint[week] = fingerprint;
  contents_->holds_hours[week] = contents_->checked[week] = true;
  return {};
}

Fault JournalWriter::Rebuild(FileSystem& file_system, JournalReader& earlier,
                             const ZoneChoice& zone, std::int64_t run_time,
                             const RebuildPlan& plan, const FirstHours& fresh_hours,
                             std::unique_ptr<JournalWriter>* writer, const WeekStatus& status) {
  const JournalContents& before = earlier.contents();
  if (!RebuildFits(before, plan)) {
    earlier.Close();
    return Fault::Found(jf::kJournalName, Step::kCheck, Cause::Found::kNoRoom);
  }
  std::unique_ptr<JournalWriter> made(new JournalWriter);
  if (Fault fault =
          RebuiltHeader(file_system, status, before, plan, zone, run_time, &made->contents_->header)) {
    earlier.Close();
    return fault;
  }
  // The saved hours of the weeks kept, chunk by chunk: their checksums tie
  // them to their week and place only, so they copy as they are.
  auto fill = [&](JournalWriter& w) -> Fault {
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      if (plan.weeks[week] == RebuildPlan::Week::kFresh) continue;
      if (Fault fault = w.CopySavedHours(earlier, week)) return fault;
    }
    // Closed before the new journal takes its name: Windows may refuse to
    // replace a file that is open.
    earlier.Close();
    return fresh_hours(w);
  };
  const Fault fault = Make(file_system, std::move(made), true, fill, writer);
  earlier.Close();
  return fault;
}

Fault JournalWriter::Reopen(FileSystem& file_system, const JournalReader& reader,
                            std::unique_ptr<JournalWriter>* writer) {
  std::unique_ptr<JournalWriter> opened(new JournalWriter);
  if (const Error error = file_system.Open(jf::kJournalName, FileSystem::Access::kOwn,
                                           &opened->file_)) {
    return JournalFault(Step::kOpenForUpdate, error);
  }
  opened->contents_ = reader.contents_;
  *writer = std::move(opened);
  return {};
}

std::size_t WeekHours::ChunkBytes(const jf::Header& header) {
  return std::size_t{header.chunk_records} * (HOUR_LENGTH + IDENTITY_LENGTH) + jf::kChunkCrcLength;
}

WeekHours::WeekHours(File& file, const jf::Header& header, int week, char* chunk)
    : file_(file),
      header_(header),
      week_(week),
      total_(jf::WeekRecords(header, week)),
      start_(jf::HoursOffset(header, week)),
      offset_(start_),
      own_chunk_(chunk != nullptr ? nullptr
                                  : std::make_unique_for_overwrite<char[]>(ChunkBytes(header))),
      chunk_(chunk != nullptr ? chunk : own_chunk_.get()) {}

Fault WeekHours::WriteChunk() {
  const std::uint64_t index = (added_ - 1) / header_.chunk_records;
  const std::size_t length = jf::ChunkLength(header_, week_, index);
  const std::uint32_t crc = jf::ChunkCrc(week_, index, chunk_, length);
  fingerprint_ = jf::Fingerprint(fingerprint_, crc);
  jf::StoreChunkCrc(chunk_, length, crc);
  if (const Error error = WriteFully(file_, offset_, chunk_, length + jf::kChunkCrcLength)) {
    return JournalFault(Step::kWrite, error);
  }
  offset_ += length + jf::kChunkCrcLength;
  in_chunk_ = 0;
  return {};
}

Fault WeekHours::Add(const char* records, std::size_t count) {
  const std::size_t per_chunk = header_.chunk_records;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, total_ - added_));
  while (count > 0) {
    const std::size_t take = std::min(count, per_chunk - in_chunk_);
    const std::size_t chunk_count = jf::ChunkRecordCount(header_, week_, added_ / per_chunk);
    jf::PutEntries(header_, week_, records, take, in_chunk_, chunk_count, chunk_);
    records += take * RECORD_LENGTH;
    count -= take;
    in_chunk_ += take;
    added_ += take;
    if (in_chunk_ == per_chunk || added_ == total_) {
      if (Fault fault = WriteChunk()) return fault;
    }
  }
  return {};
}

std::unique_ptr<WeekHours> JournalWriter::BeginWeek(int week, char* chunk) {
  contents_->holds_hours[week] = contents_->checked[week] = contents_->fresh[week] = false;
  ++contents_->saves[week];
  // Its chunks are written from now on.
  unflushed_hours_ = true;
  return std::unique_ptr<WeekHours>(new WeekHours(*file_, contents_->header, week, chunk));
}

Fault JournalWriter::EndWeek(std::unique_ptr<WeekHours> hours) {
  const int week = hours->week_;
  if (hours->added_ < hours->total_) {
    return Fault::Found(WeekFileName(week), Step::kCheck, Cause::Found::kFewerRecords);
  }
  contents_->holds_hours[week] = contents_->checked[week] = contents_->fresh[week] = true;
  contents_->header.fingerprint[week] = hours->fingerprint_;
  // The hours start for the disk while other work goes on.
  file_->StartWriteback(hours->start_, hours->offset_ - hours->start_);
  return {};
}

Fault JournalWriter::BeginHours(int week) {
  hours_ = BeginWeek(week);
  return {};
}

Fault JournalWriter::AddHours(const char* records, std::size_t count) {
  return hours_->Add(records, count);
}

Fault JournalWriter::EndHours() { return EndWeek(std::move(hours_)); }

Fault JournalWriter::AppendMark(jf::Mark mark, bool flush) {
  mark.index = contents_->marks;
  // Marks keep the layout of the journal they are appended to, so that a
  // journal of an earlier version stays one that its own program reads.
  const std::string bytes = jf::EncodeMark(mark, contents_->header.version, contents_->header.crc);
  if (const Error error = WriteFully(*file_, jf::MarkOffset(contents_->header, contents_->marks),
                                     bytes.data(), bytes.size())) {
    return JournalFault(Step::kWrite, error);
  }
  if (flush) {
    if (Fault fault = Flush()) return fault;
  }
  contents_->Take(mark);
  return {};
}

Fault JournalWriter::MarkConverted(int week, const FileStatus& after) {
  return AppendMark({jf::MarkKind::kWeekConverted, week, StampOf(after), 0}, false);
}

Fault JournalWriter::MarkUndoBegun() {
  // The mark is on disk before an undo writes anything, so that a run cut
  // short is known to be an undo and never taken for a conversion.
  return AppendMark({jf::MarkKind::kUndoBegun, 0, {}, 0}, true);
}

Fault JournalWriter::MarkDone() {
  if (contents_->header.version < 5) return {};  // earlier versions have no such mark
  // Written after every week is on disk, and not flushed: lost, it costs
  // the next run only the question of a finish where a new week file
  // would have been taken for new.
  return AppendMark({jf::MarkKind::kConversionDone, 0, {}, 0}, false);
}

Fault JournalWriter::Flush() {
  if (const Error error = file_->Flush()) return JournalFault(Step::kFlush, error);
  unflushed_hours_ = false;
  return {};
}

Fault JournalWriter::ReadyToWrite(int week) {
  if (!contents_->holds_hours[week]) {
    Fault fault = Fault::Found(jf::kJournalName, Step::kCheck, Cause::Found::kHoursNotSaved);
    fault.week = week;
    return fault;
  }
  // Write-ahead rule 2: the week's hours are on disk before its first byte
  // is written, so that a crash can leave no written week whose Eastern
  // hours are lost (Crash.DuringAConversion, with hours saved a week at a
  // time, fails without it).
  if (unflushed_hours_) return Flush();
  return {};
}

Fault JournalWriter::Remove(FileSystem& file_system) {
  Close();
  if (const Error error = file_system.Remove(jf::kJournalName)) {
    return JournalFault(Step::kRemove, error);
  }
  if (const Error error = file_system.FlushFolder()) return FolderFlushFault(error);
  return {};
}

Fault JournalWriter::OpenReader(FileSystem& file_system,
                                std::unique_ptr<JournalReader>* reader) const {
  std::unique_ptr<JournalReader> read(new JournalReader);
  if (const Error error =
          file_system.Open(jf::kJournalName, FileSystem::Access::kOwnRead, &read->file_)) {
    return JournalFault(Step::kOpen, error);
  }
  read->contents_ = contents_;
  *reader = std::move(read);
  return {};
}

void JournalWriter::Close() {
  if (file_ != nullptr) file_->Close();
  file_.reset();
}

}  // namespace zentharo
