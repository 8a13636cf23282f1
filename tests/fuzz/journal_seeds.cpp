#include "journal_seeds.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "core/checksum.h"
#include "core/record_identity.h"
#include "core/schedule_record.h"
#include "journal/format.h"
#include "dialogue/fault_words.h"
#include "dialogue/journal_dialogue.h"
#include "journal/reader.h"
#include "journal/writer.h"
#include "test_support.h"
#include "weekset/journal_opening.h"
#include "weekset/week_walk.h"
#include "journal_again.h"

namespace zentharo::testing {
namespace {

namespace jf = journal_format;

constexpr std::int64_t kFirstWeekTime = 1798021920123456789;
constexpr std::int64_t kSecondWeekTime = -1;

std::string WeekBytes(int week) {
  if (week == 1) return Record("1945", 1) + Record("0845", 2) + Record("TBA ", 3) + "\x1a";
  if (week == 2) return Record("2345", 4);
  return "";
}

void Check(const Fault& fault, const char* doing) {
  if (fault) throw std::runtime_error(std::string(doing) + ": " + FileAndFaultWords(fault));
}

void PutNumber(std::string* bytes, std::uint64_t value, int length) {
  for (int i = 0; i < length; ++i) bytes->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// The 308-byte header of versions 1 and 2: one conversion, to `letter`.
std::string OldHeader(std::uint32_t version, const jf::Header& header, char letter) {
  std::string bytes(jf::kMagic, sizeof jf::kMagic);
  PutNumber(&bytes, version, 4);
  PutNumber(&bytes, header.chunk_records, 4);
  bytes.push_back(letter);
  bytes.append(7, '\0');
  PutNumber(&bytes, static_cast<std::uint64_t>(header.conversion[0].began), 8);
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    PutNumber(&bytes, header.before[week].size, 8);
    PutNumber(&bytes, static_cast<std::uint64_t>(header.before[week].modified_ns), 8);
  }
  PutNumber(&bytes, Crc32(0, bytes.data(), bytes.size()), 4);
  return bytes;
}

// The chunks of saved hours of every week, as the header lays them out.
std::string Chunks(const jf::Header& header) {
  std::string bytes;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const std::string records = WeekBytes(week);
    for (std::uint64_t index = 0; index * header.chunk_records < jf::WeekRecords(header, week);
         ++index) {
      const std::size_t count = jf::ChunkRecordCount(header, week, index);
      const char* first = records.data() + index * header.chunk_records * RECORD_LENGTH;
      std::string body(count * HOUR_LENGTH, '\0');
      CopyHours(first, count, body.data());
      if (jf::KeepsIdentities(header.version)) {
        std::string identities(count * IDENTITY_LENGTH, '\0');
        RecordIdentities(first, count, identities.data());
        body += identities;
      }
      const std::size_t length = body.size();
      body.resize(length + jf::kChunkCrcLength);
      jf::StoreChunkCrc(body.data(), length, jf::ChunkCrc(week, index, body.data(), length));
      bytes += body;
    }
  }
  return bytes;
}

jf::Header SetHeader(std::uint32_t version) {
  jf::Header header;
  header.version = version;
  header.chunk_records = 2;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    header.before[week].size = WeekBytes(week).size();
  }
  header.before[1].modified_ns = kFirstWeekTime;
  header.before[2].modified_ns = kSecondWeekTime;
  return header;
}

// A journal laid out by hand, with every kind of mark its version holds.
std::string Handmade(std::uint32_t version) {
  jf::Header header = SetHeader(version);
  std::string bytes;
  std::vector<jf::Mark> marks;
  if (version < 3) {
    header.conversions = 1;
    header.conversion[0] = {'M', 1798021920};
    bytes = OldHeader(version, header, 'M');
    header.crc = Crc32(0, bytes.data(), bytes.size() - 4);
    marks = {{jf::MarkKind::kWeekConverted, 1, {211, 1798030000000000001, 0, 0}, 0},
             {jf::MarkKind::kWeekPutBack, 1, {}, 1},
             {jf::MarkKind::kResumed, 0, {}, 2},
             {jf::MarkKind::kWeekRestored, 2, {}, 3},
             {jf::MarkKind::kUndoBegun, 0, {}, 4}};
  } else {
    header.conversions = 2;
    header.conversion[0] = {'C', 1798021920};
    header.conversion[1] = {'W', -5};
    bytes = jf::EncodeHeader(&header);
    marks = {{jf::MarkKind::kWeekConverted, 1, {211, 1798030000000000001, 0x801, 123456}, 0},
             {jf::MarkKind::kUndoBegun, 0, {}, 1}};
  }
  bytes += Chunks(header);
  for (const jf::Mark& mark : marks) bytes += jf::EncodeMark(mark, version, header.crc);
  return bytes;
}

// A journal of version 4 with the extreme times of 64 bits: PWEEK-02's
// time before the conversion the bound before the range, so that a byte
// changed in its hours has the reader compare that time with the file's;
// the bound beyond the range and the first and last times within it for
// the empty weeks; and PWEEK-01 marked converted at the bound before.
std::string ExtremeTimes() {
  jf::Header header = SetHeader(4);
  header.before[2].modified_ns = INT64_MIN;
  header.before[3].modified_ns = INT64_MAX;
  header.before[4].modified_ns = INT64_MIN + 1;
  header.before[5].modified_ns = INT64_MAX - 1;
  header.conversions = 1;
  header.conversion[0] = {'C', 1798021920};
  std::string bytes = jf::EncodeHeader(&header) + Chunks(header);
  const jf::Mark mark = {jf::MarkKind::kWeekConverted, 1, {211, INT64_MIN, 0x801, 123456}, 0};
  return bytes + jf::EncodeMark(mark, 4, header.crc);
}

std::unique_ptr<JournalReader> Reader(FakeFileSystem& file_system) {
  std::unique_ptr<JournalReader> reader;
  JournalDamage problem;
  if (OpenJournal(file_system, &reader, &problem) != JournalReader::Opening::kRead) {
    throw std::runtime_error("a seed journal does not read as found: " + DamageWords(problem));
  }
  return reader;
}

// Converts the week as a run does: its hours ready, the file walked and
// flushed, and the mark appended.
void ConvertWeek(FakeFileSystem& file_system, JournalWriter& writer, int week) {
  if (!writer.contents().holds_hours[week]) Check(SaveHoursAhead(file_system, writer, week), "saving the hours");
  Check(writer.ReadyToWrite(week), "flushing the hours");
  std::unique_ptr<JournalReader> reader;
  Check(writer.OpenReader(file_system, &reader), "opening the journal");
  RecordTally tally;
  WrittenWeek written;
  Check(WriteWeekFile(file_system, *reader,
                      {.week = week,
                       .aim = WalkAim::kConvert,
                       .levels = writer.contents().levels(week)},
                      &tally, &written),
        "converting");
  if (written.file != nullptr) {
    FileStatus after;
    Fault close_fault;
    Check(FinishWeekFile(week, std::move(written.file), &after, &close_fault), "flushing");
    Check(writer.MarkConverted(week, after), "marking");
  }
  Check(writer.Flush(), "flushing the journal");
  reader->Close();
}

const ZoneChoice& Zone(const char* letter) { return *ZoneByLetter(letter); }

}  // namespace

void PlaceWeekSet(FakeFileSystem& file_system) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    file_system.AddFile(WeekFileName(week), WeekBytes(week));
    file_system.SetModified(WeekFileName(week), 0);
  }
  file_system.SetModified(WeekFileName(1), kFirstWeekTime);
  file_system.SetModified(WeekFileName(2), kSecondWeekTime);
}

std::vector<SeedJournal> SeedJournals() {
  std::vector<SeedJournal> seeds;
  for (std::uint32_t version = 1; version <= 4; ++version) {
    seeds.push_back({"v" + std::to_string(version) + "-handmade", Handmade(version)});
  }

  seeds.push_back({"v4-extreme-times", ExtremeTimes()});

  auto journal = [](FakeFileSystem& file_system) { return file_system.Contents(jf::kJournalName); };
  {
    // A first conversion to Central: the hours of PWEEK-01 alone saved at
    // first, then every week's, and the first two weeks converted.
    FakeFileSystem file_system;
    PlaceWeekSet(file_system);
    std::unique_ptr<JournalWriter> writer;
    Check(JournalWriter::Create(
              file_system, Zone("C"), 1798021920, false,
              [&](JournalWriter& made) { return SaveHoursAhead(file_system, made, 1, 3); },
              &writer),
          "creating a journal");
    seeds.push_back({"v5-first-week-saved", journal(file_system)});
    ConvertWeek(file_system, *writer, 1);
    ConvertWeek(file_system, *writer, 2);
    seeds.push_back({"v5-two-weeks-converted", journal(file_system)});
    Check(writer->MarkUndoBegun(), "marking the undo");
    seeds.push_back({"v5-undo-begun", journal(file_system)});
    writer->Close();
  }
  {
    // A second conversion, to Western, of a set wholly converted once.
    FakeFileSystem file_system;
    PlaceWeekSet(file_system);
    std::unique_ptr<JournalWriter> writer;
    Check(JournalWriter::Create(
              file_system, Zone("M"), 1798021920, false,
              [&](JournalWriter& made) { return SaveHoursAhead(file_system, made, 1); }, &writer),
          "creating a journal");
    for (int week = 1; week <= WEEK_COUNT; ++week) ConvertWeek(file_system, *writer, week);
    writer->Close();
    std::unique_ptr<JournalReader> earlier = Reader(file_system);
    Check(testing::ConvertAgain(file_system, *earlier, Zone("W"), 1798030000, &writer),
          "converting again");
    ConvertWeek(file_system, *writer, 1);
    seeds.push_back({"v5-second-conversion", journal(file_system)});
    writer->Close();
  }
  {
    // A further conversion of a journal of version 1 makes one of version
    // 5 whose weeks keep no identities.
    FakeFileSystem file_system;
    PlaceWeekSet(file_system);
    file_system.AddFile(jf::kJournalName, Handmade(1));
    std::unique_ptr<JournalReader> earlier = Reader(file_system);
    std::unique_ptr<JournalWriter> writer;
    Check(testing::ConvertAgain(file_system, *earlier, Zone("C"), 1798030000, &writer),
          "converting a journal of version 1 again");
    ConvertWeek(file_system, *writer, 1);
    seeds.push_back({"v5-from-v1", journal(file_system)});
    writer->Close();
  }

  {
    // New week files beside converted ones: PWEEK-02 saved afresh and
    // converted alone, to Western, the other weeks kept.
    FakeFileSystem file_system;
    PlaceWeekSet(file_system);
    std::unique_ptr<JournalWriter> writer;
    Check(JournalWriter::Create(
              file_system, Zone("C"), 1798021920, false,
              [&](JournalWriter& made) { return SaveHoursAhead(file_system, made, 1); }, &writer),
          "creating a journal");
    for (int week = 1; week <= WEEK_COUNT; ++week) ConvertWeek(file_system, *writer, week);
    Check(writer->MarkDone(), "marking the conversion done");
    writer->Close();
    std::unique_ptr<JournalReader> earlier = Reader(file_system);
    RebuildPlan plan;
    plan.weeks[2] = RebuildPlan::Week::kFresh;
    ByWeek<bool> fresh{};
    fresh[2] = true;
    Check(JournalWriter::Rebuild(
              file_system, *earlier, Zone("W"), 1798030000, plan,
              [&](JournalWriter& made) { return SaveWeeks(file_system, made, fresh); }, &writer),
          "converting a new week file");
    ConvertWeek(file_system, *writer, 2);
    seeds.push_back({"v5-a-new-week-file", journal(file_system)});
    writer->Close();
  }

  // Each reads as a journal of the week set, as the fuzz target meets it.
  for (const SeedJournal& seed : seeds) {
    FakeFileSystem file_system;
    PlaceWeekSet(file_system);
    file_system.AddFile(jf::kJournalName, seed.bytes);
    try {
      Reader(file_system);
    } catch (const std::runtime_error& error) {
      throw std::runtime_error(seed.name + ": " + error.what());
    }
  }
  return seeds;
}

}  // namespace zentharo::testing
