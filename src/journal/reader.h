// Reading a journal of any version. The reader never writes: not the
// journal, not its name, not its times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/file_system.h"
#include "journal/contents.h"

namespace zentharo {

// Whether week file `week` is now exactly as `header` says its hours were
// saved from it: the same number of whole records, whose hours and
// identities give the week's fingerprint (version 5 only). Reads the file
// and writes nothing; the fault names the week file.
Fault SameAsSaved(FileSystem& file_system, const journal_format::Header& header, int week,
                  bool* as_saved);

// Why a journal cannot be used, as facts for the dialogue to word.
struct JournalDamage {
  enum class Kind {
    kNone,
    kSymbolicLink,       // the journal's name is a symbolic link
    kFolder,             // ... a folder
    kNotAFile,           // ... something else than an ordinary file
    kCannotOpen,         // it cannot be opened: `error`
    kCannotRead,         // it cannot be read: `error`
    kHeader,             // its opening part: `header`, `version`
    kUnknownMark,        // a whole mark of a kind or week this program does not know
    kHoursCutShort,      // it ends before the saved hours of `week`
    kHoursUnreadable,    // the saved hours of `week` fail their checksum
  } kind = Kind::kNone;
  Error error = 0;
  journal_format::HeaderProblem header = journal_format::HeaderProblem::kNone;
  std::uint32_t version = 0;
  int week = 0;
  // With the saved hours of `week`: why the week file cannot do without
  // them.
  enum class WeekFile {
    kNeedsThem,      // it is written, or the journal had them from the start
    kChangedSince,   // its size or time is not as before the conversion began
    kNotAsSaved,     // its records do not give the week's fingerprint
    kUnreadable,     // it cannot be read: `week_fault`
  } week_file = WeekFile::kNeedsThem;
  Fault week_fault;

  explicit operator bool() const { return kind != Kind::kNone; }
};

class JournalReader {
 public:
  // What opening the folder's journal came to.
  enum class Opening {
    kNoJournal,  // there is no journal
    kRead,       // it was read, and its header and the hours it must hold are whole
    kDamaged,    // it cannot be used
  };

  // Reads the journal of the current directory. kRead gives it in
  // *reader. kDamaged says in *damage what is wrong. A week whose saved
  // hours are not whole counts as never written, and as not saved, only
  // where its file shows it: in version 5 by the week's fingerprint;
  // before, by its size and time, and never PWEEK-01 or a week marked
  // converted.
  static Opening Open(FileSystem& file_system, std::unique_ptr<JournalReader>* reader,
                    JournalDamage* damage);

  const JournalContents& contents() const { return *contents_; }

  // The saved hours of the week's records from number `first` (from 0) on,
  // as many as lie together and at most `most`: *hours points at them,
  // HOUR_LENGTH bytes a record, and *count says how many; *identities at
  // their identities, IDENTITY_LENGTH bytes a record, or null where the
  // journal keeps none or this process took them from the files itself.
  // They stay valid until the next call. The fault names the journal.
  // *following, when given, says how many records of the week lie after
  // them in memory, their hours and identities there too.
  Fault SavedHours(int week, std::uint64_t first, std::uint64_t most, const char** hours,
                   const char** identities, std::size_t* count, std::size_t* following = nullptr);

  // Chunk `index` of the week's saved hours with its checksum, as stored,
  // after checking it: *bytes points at ChunkLength + kChunkCrcLength
  // bytes, valid until the next call.
  Fault StoredChunk(int week, std::uint64_t index, const char** bytes, std::size_t* length);

  // Lets go of the journal; the reader may then only be destroyed.
  void Close();

 private:
  friend class JournalWriter;  // which shares the contents of the journal it writes
  JournalReader() = default;
  Fault LoadChunk(int week, std::uint64_t index, bool checked);
  // The steps of Open: the header, the marks, and the saved hours of every
  // week; each gives what is wrong, if anything.
  JournalDamage ReadHeader();
  JournalDamage ReadMarks();
  JournalDamage CheckHours(FileSystem& file_system);
  // What is wrong with the first chunk of the saved hours of week `week`
  // that does not hold; nothing when all of them hold.
  JournalDamage WeekHoursDamage(int week);

  std::unique_ptr<File> file_;
  std::shared_ptr<JournalContents> contents_ = std::make_shared<JournalContents>();
  std::unique_ptr<char[]> chunk_;
  int chunk_week_ = 0;  // the chunk in chunk_, when not 0
  std::uint64_t chunk_index_ = 0;
  std::uint32_t chunk_saves_ = 0;  // the week's saves when it was read
  // What the last LoadChunk found wrong with the chunk, where it was not
  // a fault of the file.
  JournalDamage::Kind chunk_damage_ = JournalDamage::Kind::kNone;
};

}  // namespace zentharo
