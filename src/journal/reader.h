// Reading a journal of any version. The reader never writes: not the
// journal, not its name, not its times. It reads the journal alone: where
// the saved hours of a week are not whole it says so, and its caller, who
// may look at the week file, decides whether the journal can do without
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/file_system.h"
#include "journal/contents.h"

namespace zentharo {

// Why a journal cannot be used, as facts for the dialogue to word.
struct JournalDamage {
  enum class Kind {
    kNone,
    kSymbolicLink,       // the journal's name is a symbolic link
    kFolder,             // ... a folder
    kNotAFile,           // ... something else than an ordinary file
    kCannotOpen,         // it cannot be opened: `fault`
    kCannotRead,         // it cannot be read: `fault`
    kHeader,             // its opening part: `header`, `version`
    kUnknownMark,        // a whole mark of a kind or week this program does not know
    kHoursCutShort,      // it ends before the saved hours of `week`
    kHoursUnreadable,    // the saved hours of `week` fail their checksum
  } kind = Kind::kNone;
  // The journal's failed step, where a call on it failed; with the saved
  // hours of `week` not whole, the read of them.
  Fault fault;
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

// Told, as the journal is read, of week `week`, whose saved hours the
// journal does not hold whole (kHoursCutShort or kHoursUnreadable in
// *damage): true when the journal cannot be used without them, where it
// may add to *damage why the week file needs them; false when the week
// counts as never written, and the reading goes on.
using LostHoursCheck =
    std::function<bool(const JournalContents& contents, int week, JournalDamage* damage)>;

class JournalReader {
 public:
  // What opening the folder's journal came to.
  enum class Opening {
    kNoJournal,  // there is no journal
    kRead,       // it was read, and its header and the hours it must hold are whole
    kDamaged,    // it cannot be used
  };

  // Reads the journal of the current directory. kRead gives it in
  // *reader. kDamaged says in *damage what is wrong. Each week whose
  // saved hours are not whole is told to `needs_lost_hours`, in week
  // order: the journal is damaged when it says so, and otherwise the week
  // counts as never written, and as not saved.
  static Opening Open(FileSystem& file_system, const LostHoursCheck& needs_lost_hours,
                      std::unique_ptr<JournalReader>* reader, JournalDamage* damage);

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
  JournalDamage CheckHours(const LostHoursCheck& needs_lost_hours);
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
