#include "weekset/journal_opening.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zentharo {

namespace jf = journal_format;

namespace {

// Whether two modification times are the same, to the 100 ns that Windows
// keeps: a journal begun on one system may be read on another, which gives
// the same file's time to another precision. A bound of the range is the
// same as no time.
bool SameTime(std::int64_t a, std::int64_t b) {
  if (!TimeInRange(a) || !TimeInRange(b)) return false;
  constexpr std::int64_t kTick = 100;
  auto floor = [](std::int64_t ns) { return ns / kTick - (ns % kTick < 0 ? 1 : 0); };
  return floor(a) == floor(b);
}

// Whether week file `week` is now exactly as `header` says its hours were
// saved from it: the same number of whole records, whose hours and
// identities give the week's fingerprint (version 5 only). Reads the file
// and writes nothing; the fault names the week file.
Fault SameAsSaved(FileSystem& file_system, const jf::Header& header, int week, bool* as_saved) {
  *as_saved = false;
  const std::string name = WeekFileName(week);
  std::unique_ptr<File> file;
  if (const Error error = file_system.Open(name, FileSystem::Access::kRead, &file)) {
    return Fault::System(name, Step::kOpen, error);
  }
  FileStatus status;
  if (const Error error = file->Status(&status)) {
    file->Close();
    return Fault::System(name, Step::kReadStatus, error);
  }
  const std::uint64_t records = jf::WeekRecords(header, week);
  if (header.version < 5 || !header.saved_first[week] || status.kind != FileKind::kRegular ||
      status.size / RECORD_LENGTH != records) {
    file->Close();
    return {};
  }
  // Chunk by chunk, as the journal lays them.
  const std::size_t per_chunk = header.chunk_records;
  std::vector<char> chunk(per_chunk * (HOUR_LENGTH + IDENTITY_LENGTH));
  constexpr std::size_t kPiece = 256;
  std::vector<char> piece(kPiece * RECORD_LENGTH);
  std::uint32_t fingerprint = 0;
  for (std::uint64_t index = 0; index * per_chunk < records; ++index) {
    const std::size_t count = jf::ChunkRecordCount(header, week, index);
    for (std::size_t done = 0; done < count;) {
      const std::size_t take = std::min(kPiece, count - done);
      bool ended = false;
      if (const Error error = ReadFully(*file, (index * per_chunk + done) * RECORD_LENGTH,
                                        piece.data(), take * RECORD_LENGTH, &ended)) {
        file->Close();
        return Fault::System(name, Step::kRead, error);
      }
      if (ended) {
        file->Close();
        return {};
      }
      jf::PutEntries(header, week, piece.data(), take, done, count, chunk.data());
      done += take;
    }
    fingerprint = jf::Fingerprint(
        fingerprint, jf::ChunkCrc(week, index, chunk.data(), jf::ChunkLength(header, week, index)));
  }
  file->Close();
  *as_saved = fingerprint == header.fingerprint[week];
  return {};
}

// Whether the file of week `week`, whose saved hours do not hold, needs
// them all the same: whether it may have been written. A week whose saved
// hours do not hold was never written, and its file must show it: a file
// written since the first conversion began, with its hours lost, would
// otherwise have its converted hours saved as Eastern ones. Version 5
// saved every week's hours before it wrote any, and kept each week's
// fingerprint: only a week file still exactly as saved can do without
// them. Before, the hours of PWEEK-01, which the journal had when it took
// its name, and those of a week marked converted must hold, and another
// week's file must have its size and time from before. *damage then says
// why, where it can say more than that.
bool NeedsLostHours(FileSystem& file_system, const JournalContents& contents, int week,
                    JournalDamage* damage) {
  if (contents.header.version >= 5 && contents.header.saved_first[week]) {
    bool as_saved = false;
    damage->week_fault = SameAsSaved(file_system, contents.header, week, &as_saved);
    if (damage->week_fault) damage->week_file = JournalDamage::WeekFile::kUnreadable;
    if (!as_saved && !damage->week_fault) damage->week_file = JournalDamage::WeekFile::kNotAsSaved;
    return !as_saved;
  }
  if (contents.marked[week] || week == 1) return true;
  FileStatus now;
  const Stamp& before = contents.before(week);
  if (file_system.Status(WeekFileName(week), &now) == 0 &&
      (now.size != before.size || !SameTime(now.modified_ns, before.modified_ns))) {
    damage->week_file = JournalDamage::WeekFile::kChangedSince;
    return true;
  }
  return false;
}

}  // namespace

JournalReader::Opening OpenJournal(FileSystem& file_system, std::unique_ptr<JournalReader>* reader,
                                   JournalDamage* damage) {
  return JournalReader::Open(
      file_system,
      [&](const JournalContents& contents, int week, JournalDamage* lost) {
        return NeedsLostHours(file_system, contents, week, lost);
      },
      reader, damage);
}

}  // namespace zentharo
