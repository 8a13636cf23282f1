// Fuzzes the journal reader: the input is the folder's journal, beside the
// week set of journal_seeds.h. When the journal is found, every week's
// saved hours are read, then the whole set's state, as a run reads them.
// Nothing may crash, read out of bounds, leak or keep a file open.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fake_file_system.h"
#include "journal/format.h"
#include "dialogue/journal_dialogue.h"
#include "journal/reader.h"
#include "journal_seeds.h"
#include "dialogue/set_wording.h"
#include "weekset/journal_opening.h"
#include "weekset/set_state.h"

namespace {

using zentharo::testing::FakeFileSystem;

// Adds up every byte handed out, so that each one is really read.
unsigned Touch(const char* bytes, std::size_t length, unsigned sum) {
  for (std::size_t i = 0; i < length; ++i) sum += static_cast<unsigned char>(bytes[i]);
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zentharo;
  FakeFileSystem file_system;
  testing::PlaceWeekSet(file_system);
  file_system.AddFile(journal_format::kJournalName,
                      std::string(reinterpret_cast<const char*>(data), size));

  std::unique_ptr<JournalReader> reader;
  JournalDamage problem;
  const JournalReader::Opening found = OpenJournal(file_system, &reader, &problem);
  if (found != JournalReader::Opening::kRead) {
    if (found == JournalReader::Opening::kDamaged && DamageWords(problem).empty()) std::abort();
    if (file_system.open_files() != 0) std::abort();
    return 0;
  }

  const JournalContents& journal = reader->contents();
  volatile unsigned sum = 0;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (!journal.holds_hours[week]) continue;
    const std::uint64_t records = journal.records(week);
    for (std::uint64_t first = 0; first < records;) {
      const char* hours = nullptr;
      const char* identities = nullptr;
      std::size_t count = 0;
      if (reader->SavedHours(week, first, records - first, &hours, &identities, &count)) break;
      // A saved week gives all its records, a few at a time, and no more.
      if (count == 0 || count > records - first) std::abort();
      sum = Touch(hours, count * HOUR_LENGTH, sum);
      if (identities != nullptr) sum = Touch(identities, count * IDENTITY_LENGTH, sum);
      first += count;
    }
  }

  SetState state;
  if (journal.undo_begun) state.SetUndoing();
  if (!ReadTheSet(file_system, *reader, &state)) {
    sum = sum + static_cast<unsigned>(DescribeSet(state).size());
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      sum = sum + static_cast<unsigned>(ChangedRecordsNote(state.tally(week)).size() +
                                        MidnightNote(state.tally(week)).size());
    }
  }
  reader->Close();
  reader.reset();
  if (file_system.open_files() != 0) std::abort();
  return 0;
}
