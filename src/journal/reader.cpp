/*
 * Loads the journal into a JournalContents and then serves the saved hours out of the file a chunk
 * at a time. Open goes through the header, the marks and the hours in that order, because the
 * header's version and layout place what follows it, and the check on lost hours is handed
 * contents that already include the marks. LoadChunk does the reading of hours for the opening
 * check, SavedHours and StoredChunk alike, into one buffer that the next load overwrites. A
 * JournalWriter may share the contents, so its changes to the counts of marks and saves are seen
 * here too.
 */
#include "journal/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/checksum.h"

namespace zentharo {

namespace jf = journal_format;

Stamp StampOf(const FileStatus& status) {
  return {status.size, status.modified_ns, status.device, status.inode};
}

// `conversion` must be a valid index, and its letter one that ZoneByLetter finds, since the result
// is dereferenced unchecked. The letter is a single char with no terminator, hence the view of
// length 1.
const ZoneChoice& JournalContents::zone(int conversion) const {
  return *ZoneByLetter(std::string_view(&header.conversion[conversion].letter, 1));
}

// Bit i of the week's conversions stands for conversion i, so with three conversions the bits 101
// give {0, 2}. No bits at all gives the newest conversion, here {2}, so callers may take back()
// without a check.
std::vector<int> JournalContents::conversions_of(int week) const {
  std::vector<int> taken;
  for (int i = 0; i < conversions(); ++i) {
    if ((week_conversions(week) >> i) & 1) taken.push_back(i);
  }
  if (taken.empty()) taken.push_back(conversions() - 1);
  return taken;
}

// conversions_of lists in ascending order, so the last entry is the latest conversion the week
// takes.
const ZoneChoice& JournalContents::last_zone(int week) const {
  return zone(conversions_of(week).back());
}

HourLevels JournalContents::levels(int week) const {
  std::vector<int> shifts;
  for (const int i : conversions_of(week)) shifts.push_back(HourShift(zone(i)));
  return HourLevels(std::move(shifts),
                    header.identity[week] == IdentityKind::kSum ? IdentityKind::kSum : IdentityKind::kCrc);
}

bool JournalContents::AnyMarkedConverted() const {
  // Weeks are numbered from 1, so element 0 belongs to no week and is skipped.
  return std::any_of(marked.begin() + 1, marked.end(), [](bool m) { return m; });
}

void JournalContents::Take(const jf::Mark& mark) {
  // Marks of every kind count, because `marks` is also the index and file offset of the next one.
  // Call this only for a mark that is whole in the file: ReadMarks does so after decoding it,
  // AppendMark after writing it.
  ++marks;
  if (mark.kind == jf::MarkKind::kUndoBegun) undo_begun = true;
  if (mark.kind == jf::MarkKind::kConversionDone) done = true;
  if (mark.kind == jf::MarkKind::kWeekConverted) {
    marked[mark.week] = true;
    after[mark.week] = mark.after;
  }
}

namespace {

Fault JournalFault(Step step, Error error) {
  return Fault::System(jf::kJournalName, step, error);
}

// The saved hours of `week` as the journal holds them are not whole.
Fault CutOrUnreadable(int week, Cause::Found found) {
  Fault fault = Fault::Found(jf::kJournalName, Step::kRead, found);
  fault.week = week;
  return fault;
}

}  // namespace

// Reads one chunk and its checksum into chunk_. With `checked` true the checksum is not computed
// again. A failed call on the file leaves chunk_damage_ at kNone, which is how WeekHoursDamage
// tells it from a chunk that is cut short or fails its checksum.
Fault JournalReader::LoadChunk(int week, std::uint64_t index, bool checked) {
  const jf::Header& header = contents_->header;
  if (chunk_ == nullptr) {
    // Room for a full chunk, allocated once and reused; the last chunk of a week may be shorter.
    chunk_ = std::make_unique_for_overwrite<char[]>(
        std::size_t{header.chunk_records} * (HOUR_LENGTH + IDENTITY_LENGTH) + jf::kChunkCrcLength);
  }
  char* const chunk = chunk_.get();
  // The buffer counts as empty until the read has succeeded, so that a failure halfway cannot
  // leave overwritten bytes passing for the chunk held before.
  chunk_week_ = 0;
  chunk_damage_ = JournalDamage::Kind::kNone;
  const std::size_t length = jf::ChunkLength(header, week, index);
  bool ended = false;
  if (const Error error = ReadFully(*file_, jf::ChunkOffset(header, week, index), chunk,
                                    length + jf::kChunkCrcLength, &ended)) {
    return JournalFault(Step::kRead, error);
  }
  if (ended) {
    chunk_damage_ = JournalDamage::Kind::kHoursCutShort;
    return CutOrUnreadable(week, Cause::Found::kCutShort);
  }
  if (!checked && jf::StoredChunkCrc(chunk, length) != jf::ChunkCrc(week, index, chunk, length)) {
    chunk_damage_ = JournalDamage::Kind::kHoursUnreadable;
    return CutOrUnreadable(week, Cause::Found::kFailsChecksum);
  }
  chunk_week_ = week;
  chunk_index_ = index;
  // BeginWeek raises the week's saves in the shared contents, so a later mismatch shows that this
  // copy predates a new saving of the week.
  chunk_saves_ = contents_->saves[week];
  return {};
}

JournalReader::Opening JournalReader::Open(FileSystem& file_system,
                                           const LostHoursCheck& needs_lost_hours,
                                           std::unique_ptr<JournalReader>* reader,
                                           JournalDamage* damage) {
  *damage = {};
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<JournalReader> read(new JournalReader);
  if (const Error error =
          file_system.Open(jf::kJournalName, FileSystem::Access::kOwnRead, &read->file_)) {
    if (error == ENOENT) return Opening::kNoJournal;
    damage->kind = error == ELOOP    ? JournalDamage::Kind::kSymbolicLink
                   : error == EISDIR ? JournalDamage::Kind::kFolder
                                     : JournalDamage::Kind::kCannotOpen;
    damage->fault = JournalFault(Step::kOpen, error);
    return Opening::kDamaged;
  }
  *damage = read->ReadHeader();
  // Each step runs only when those before it found nothing wrong, so the first damage is the one
  // reported.
  if (!*damage) *damage = read->ReadMarks();
  if (!*damage) *damage = read->CheckHours(needs_lost_hours);
  if (*damage) {
    read->file_->Close();
    return Opening::kDamaged;
  }
  *reader = std::move(read);
  return Opening::kRead;
}

namespace {

// The damage of `kind`, found where `step` on the journal failed with
// `error`, or with no fault of the file.
JournalDamage Damage(JournalDamage::Kind kind, Step step = Step::kNone, Error error = 0) {
  JournalDamage damage;
  damage.kind = kind;
  if (error != 0) damage.fault = JournalFault(step, error);
  return damage;
}

}  // namespace

JournalDamage JournalReader::ReadHeader() {
  FileStatus status;
  if (const Error error = file_->Status(&status)) return Damage(JournalDamage::Kind::kCannotRead, Step::kReadStatus, error);
  // Open may already have refused a folder with EISDIR; this catches one that opened all the same.
  if (status.kind == FileKind::kDirectory) return Damage(JournalDamage::Kind::kFolder);
  if (status.kind != FileKind::kRegular) return Damage(JournalDamage::Kind::kNotAFile);

  // The header of any version: the short one first, then the rest of a long one.
  std::string header(std::max(jf::kHeaderLength, jf::kHeaderLength4), '\0');
  bool ended = false;
  if (const Error error = ReadFully(*file_, 0, header.data(), jf::kOldHeaderLength, &ended)) {
    return Damage(JournalDamage::Kind::kCannotRead, Step::kRead, error);
  }
  // A file shorter than the oldest header counts as having none, and ends below as kNotAJournal.
  std::size_t have = ended ? 0 : jf::kOldHeaderLength;
  // Past the magic, byte 8 holds the version, which gives the full header length. The cast keeps a
  // byte of 128 or more from turning negative, and the minimum keeps the second read inside the
  // buffer.
  const std::size_t wanted = have != 0 && std::memcmp(header.data(), jf::kMagic, sizeof jf::kMagic) == 0
                                 ? std::min(jf::HeaderLength(static_cast<unsigned char>(header[8])), header.size())
                                 : have;
  if (wanted > have) {
    if (const Error error = ReadFully(*file_, have, header.data() + have, wanted - have, &ended)) {
      return Damage(JournalDamage::Kind::kCannotRead, Step::kRead, error);
    }
    // If the file ends within the longer header, `have` stays at the short length and DecodeHeader
    // is given just that much to judge.
    if (!ended) have = wanted;
  }
  JournalDamage damage;
  damage.header = have == 0 ? jf::HeaderProblem::kNotAJournal
                            : jf::DecodeHeader(std::string_view(header.data(), have),
                                               &contents_->header, &damage.version);
  if (damage.header != jf::HeaderProblem::kNone) damage.kind = JournalDamage::Kind::kHeader;
  return damage;
}

// The marks, up to the first one that was not written whole.
JournalDamage JournalReader::ReadMarks() {
  JournalContents& contents = *contents_;
  const std::size_t mark_length = jf::MarkLength(contents.header.version);
  std::string bytes(mark_length, '\0');
  for (;;) {
    bool ended = false;
    if (const Error error = ReadFully(*file_, jf::MarkOffset(contents.header, contents.marks),
                                      bytes.data(), mark_length, &ended)) {
      return Damage(JournalDamage::Kind::kCannotRead, Step::kRead, error);
    }
    if (ended) {
      FileStatus status;
      // The file ended before a whole mark. With two marks taken, a size of exactly MarkOffset(2)
      // is a clean end, and a single byte more is the start of a torn third mark.
      contents.mark_torn = file_->Status(&status) == 0 &&
                           status.size > jf::MarkOffset(contents.header, contents.marks);
      return {};
    }
    jf::Mark mark;
    switch (jf::DecodeMark(bytes, contents.header.version, contents.header.crc, contents.marks,
                           &mark)) {
      case jf::MarkReading::kTorn:
        // A torn mark is not taken, so `marks` still points at its place and the next mark
        // appended is written over it.
        contents.mark_torn = true;
        return {};
      case jf::MarkReading::kUnknown: return Damage(JournalDamage::Kind::kUnknownMark);
      case jf::MarkReading::kWhole: break;
    }
    contents.Take(mark);
  }
}

JournalDamage JournalReader::WeekHoursDamage(int week) {
  const JournalContents& contents = *contents_;
  const jf::Header& header = contents.header;
  std::uint32_t fingerprint = 0;
  // With 1000 records a chunk and 2500 in the week, this reads chunks 0, 1 and 2. A week without
  // records reads none and keeps the fingerprint 0.
  for (std::uint64_t index = 0; index * header.chunk_records < contents.records(week); ++index) {
    const Fault wrong = LoadChunk(week, index, false);
    if (!wrong) {
      // Chained from the stored checksums in chunk order, just as the writer builds it; another
      // order need not give the same value.
      fingerprint = jf::Fingerprint(
          fingerprint, jf::StoredChunkCrc(chunk_.get(), jf::ChunkLength(header, week, index)));
      continue;
    }
    JournalDamage damage;
    damage.kind = chunk_damage_ == JournalDamage::Kind::kNone ? JournalDamage::Kind::kCannotRead
                                                              : chunk_damage_;
    damage.fault = wrong;
    damage.week = week;
    return damage;
  }
  // Each chunk whole is not enough: they must be the chunks whose sum the
  // header keeps, and not those of another journal after this one's header.
  if (header.version >= 5 && header.saved_first[week] && fingerprint != header.fingerprint[week]) {
    // The last chunk passed its own checksum and is still in the buffer; it is dropped so that
    // SavedHours cannot serve it from there.
    chunk_week_ = 0;
    JournalDamage damage;
    damage.kind = JournalDamage::Kind::kHoursUnreadable;
    damage.week = week;
    return damage;
  }
  return {};
}

// A week whose saved hours do not hold may have been written all the same:
// whether the journal can do without them is for `needs_lost_hours` to
// say. A failure to read the journal is damage whatever it says.
JournalDamage JournalReader::CheckHours(const LostHoursCheck& needs_lost_hours) {
  JournalContents& contents = *contents_;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    // Set before the check, so `needs_lost_hours` still sees the week as held; the flags are
    // cleared only once it has agreed to go on without the hours.
    contents.holds_hours[week] = contents.checked[week] = true;
    JournalDamage damage = WeekHoursDamage(week);
    if (!damage) continue;
    if (damage.kind == JournalDamage::Kind::kCannotRead ||
        needs_lost_hours(contents, week, &damage)) {
      return damage;
    }
    contents.holds_hours[week] = contents.checked[week] = false;
  }
  return {};
}

// A chunk stores the hours of its records first and their identities after them, so both pointers
// advance by the same record number. `first` must lie within the week, as the subtractions below
// are unsigned.
Fault JournalReader::SavedHours(int week, std::uint64_t first, std::uint64_t most,
                                const char** hours, const char** identities,
                                std::size_t* count, std::size_t* following) {
  const JournalContents& contents = *contents_;
  const jf::Header& header = contents.header;
  const std::uint64_t index = first / header.chunk_records;
  // The chunk in memory is reused only if week, index and save count all match, so runs of small
  // requests within a chunk read the file once.
  if (chunk_week_ != week || chunk_index_ != index || chunk_saves_ != contents.saves[week]) {
    // Hours this run saved, or found whole when it read the journal, are
    // not checked again.
    if (Fault fault = LoadChunk(week, index, contents.checked[week])) return fault;
  }
  // For example, with 1000 records a chunk, `first` 2500 is record 500 of chunk 2. If that chunk
  // holds 800 records and `most` is 200, *count is 200 and *following 100.
  const std::uint64_t in_chunk = first % header.chunk_records;
  const std::size_t records = jf::ChunkRecordCount(header, week, index);
  *hours = chunk_.get() + in_chunk * HOUR_LENGTH;
  *identities = contents.keeps_identities(week) && !contents.fresh[week]
                    ? chunk_.get() + records * HOUR_LENGTH + in_chunk * IDENTITY_LENGTH
                    : nullptr;
  *count = static_cast<std::size_t>(std::min(records - in_chunk, most));
  if (following != nullptr) *following = records - in_chunk - *count;
  return {};
}

Fault JournalReader::StoredChunk(int week, std::uint64_t index, const char** bytes,
                                 std::size_t* length) {
  // Read and checked afresh even if the chunk is in memory, since the caller copies the bytes into
  // a new journal together with their old checksum. This also overwrites what SavedHours last
  // pointed at.
  if (Fault fault = LoadChunk(week, index, false)) return fault;
  *bytes = chunk_.get();
  *length = jf::ChunkLength(contents_->header, week, index) + jf::kChunkCrcLength;
  return {};
}

void JournalReader::Close() {
  // The null test makes a second Close harmless; Rebuild closes the earlier journal before the
  // rename and once more at its end.
  if (file_ != nullptr) file_->Close();
  file_.reset();
  chunk_week_ = 0;
}

}  // namespace zentharo
