/*
 * Tells the user how the journal and the week files stand, and works out from the same facts what
 * a run has to do next. CourseOf sorts one week by its state and the journal's marks; CourseOfRun
 * and NewWeekFiles build their answers for the whole set on it, and the Show and Report functions
 * put such answers into words. Ordinary lines go to the console, while troubles mostly go to the
 * error stream after a flush of the console. The folder's lock is taken through here too, and an
 * empty result there means that the run may go on. Week files are not written here.
 */
#include "dialogue/journal_dialogue.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "dialogue/fault_words.h"
#include "dialogue/set_wording.h"
#include "platform/system_calls.h"
#include "core/week_files.h"
#include "journal/format.h"
#include "journal/reader.h"

namespace zentharo {

void ReportFault(Console& console, std::ostream& errors, const Fault& fault) {
  // The console may still hold lines back; flushing first keeps them ahead of the message when
  // both streams reach the same terminal.
  console.Flush();
  errors << "zentharo: " << FileAndFaultWords(fault) << '\n';
}

namespace {

// Why the folder's lock could not be had, for a run that writes or, with
// `reads_only`, one that only reads and so has written nothing either way.
std::optional<Ending> LockTaken(Console& console, std::ostream& errors, Error error,
                                bool reads_only) {
  // Zero means that the lock is held; the empty result lets the caller carry on.
  if (error == 0) return std::nullopt;
  console.Flush();
  // An Error can carry the system call that failed beside the error number; CallOf and ErrorCode
  // take the two apart. The call tells a lock file that could not be opened or made from one that
  // could not be locked.
  const SystemCall call = CallOf(error);
  // A run that only reads had nothing to write, so it leaves that assurance out.
  const std::string end = reads_only ? ".\n" : "; nothing was written.\n";
  if (error == EWOULDBLOCK) {
    errors << "zentharo: another zentharo run is using this folder"
           << (reads_only ? "; run zentharo --status again once it has ended.\n" : end);
  } else if ((call == SystemCall::kOpen || call == SystemCall::kCreateFile) &&
             ErrorCode(error) == ELOOP) {
    // O_NOFOLLOW met a symbolic link where the lock file should be.
    errors << "zentharo: " << kLockName << " is a symbolic link; remove it (rm " << kLockName
           << "), and the next run makes the lock file anew" << end;
  } else if (call == SystemCall::kOpen || call == SystemCall::kCreateFile) {
    errors << "zentharo: " << kLockName << ": " << ErrorText(ErrorCode(error)) << end;
  } else {
    errors << "zentharo: " << kLockName << ": cannot lock: " << ErrorText(error) << end;
  }
  // A busy folder, a symbolic link and a lock file that cannot be opened all give this one ending;
  // only the message tells them apart.
  return Ending::kFolderBusy;
}

}  // namespace

// For a run that means to write. The messages say that nothing was written, so this has to come
// before the first write.
std::optional<Ending> LockTheFolder(Console& console, std::ostream& errors,
                                    FileSystem& file_system) {
  return LockTaken(console, errors, file_system.LockFolder(), false);
}

// For a run that only reads, such as --status: it asks for the shared lock, and its messages speak
// of running --status again.
std::optional<Ending> ShareTheFolder(Console& console, std::ostream& errors,
                                     FileSystem& file_system) {
  return LockTaken(console, errors, file_system.LockFolderShared(), true);
}

// The leading space is part of the result, so a caller can append it straight after a cause. When
// the folder's path cannot be had the result is empty and the message still reads whole.
std::string InTheFolder(FileSystem& file_system) {
  std::string path;
  if (file_system.CurrentFolder(&path) != 0 || path.empty()) return "";
  return " (in " + path + ")";
}

namespace {

// The week files of `faults` that could not be opened for update with
// `code`, as "PWEEK-03 and PWEEK-07" and as "PWEEK-03 PWEEK-07" for a
// command; empty for none.
std::pair<std::string, std::string> OpenedWith(const std::vector<Fault>& faults, Error code) {
  // The braces set every week to false; weeks are then marked by number from 1 to WEEK_COUNT.
  ByWeek<bool> weeks{};
  std::string list;
  for (const Fault& fault : faults) {
    // Only a system error met while opening for update can be cured by the commands NextStep
    // gives; a file that is missing or is a directory needs something else.
    if (fault.step != Step::kOpenForUpdate || fault.cause.found != Cause::Found::kSystemError ||
        ErrorCode(fault.cause.error) != code) {
      continue;
    }
    // The week is found by comparing the fault's file name with each week's own name, so that
    // WeekNames can fold the marked weeks into ranges.
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      weeks[week] = weeks[week] || fault.file == WeekFileName(week);
    }
    list += (list.empty() ? "" : " ") + fault.file;
  }
  // The two forms differ on purpose: weeks 3, 4 and 5 read "PWEEK-03 to PWEEK-05" in the sentence,
  // but a shell command needs "PWEEK-03 PWEEK-04 PWEEK-05".
  return {WeekNames(weeks), list};
}

// What to do about week files that cannot be opened for update: "zentharo:
// make PWEEK-11 writable (chmod u+w PWEEK-11), then run zentharo again.",
// or for a file locked against changes (chattr +i) the command that lifts
// it; nothing for other faults. `again` is the command to run again.
std::string NextStep(const Refusal& refusal, const char* again) {
  std::vector<Fault> faults = refusal.later_faults;
  // The refusal keeps its first fault apart from the later ones; putting it in front gives the
  // advice the same order as the messages.
  faults.insert(faults.begin(), refusal.fault);
  // EACCES is a matter of the file's permissions, which chmod changes. EPERM is what Linux gives
  // for opening an immutable file to write, and there chmod would not help.
  const auto [denied, denied_list] = OpenedWith(faults, EACCES);
  const auto [locked, locked_list] = OpenedWith(faults, EPERM);
  std::string step;
  if (!denied.empty()) step += "make " + denied + " writable (chmod u+w " + denied_list + ")";
  if (!locked.empty()) {
    step += (step.empty() ? "lift the lock against changes of " : ", lift that of ") + locked +
            " (chattr -i " + locked_list + ", as root)";
  }
  return step.empty() ? "" : "zentharo: " + step + ", then run " + again + " again.\n";
}

// Where the set stands, or, for a run that says only what it did not do,
// that.
std::string Outcome(const SetState& state, const char* nothing_done) {
  // A null `nothing_done` stands for a conversion, whose standing DescribeSet tells. Otherwise it
  // is a bare clause, and the full stop is added here.
  return nothing_done == nullptr ? DescribeSet(state) : nothing_done + std::string(".");
}

}  // namespace

// Tells why the run cannot go on and picks its ending. kNoRecord and kTooManyConversions are told
// on the console, the other kinds on the error stream. `nothing_done` is null for a conversion; an
// undo passes the clause that says what it did not do.
Ending SayRefusal(Console& console, std::ostream& errors, FileSystem& file_system,
                  const Refusal& refusal, const SetState& state, const char* nothing_done) {
  const std::string name = WeekFileName(refusal.week);
  console.Flush();
  switch (refusal.kind) {
    case Refusal::Kind::kNone:
      break;
    case Refusal::Kind::kMissing:
      errors << "zentharo: " << name << ": " << CauseWords(refusal.fault.cause) << InTheFolder(file_system)
             << '\n';
      if (nothing_done != nullptr) errors << "zentharo: " << nothing_done << ".\n";
      return Ending::kMissingWeekFile;
    case Refusal::Kind::kElsewhere:
      errors << "zentharo: " << name
             << " is a link to a file in another folder; run zentharo in the folder that holds "
                "the week files.\n";
      return Ending::kWeekFileUnusable;
    case Refusal::Kind::kNoRecord:
      console.ShowLine("");
      console.ShowLine("Something is wrong...");
      console.ShowLine(name + " holds no complete record; " + DescribeSet(state, refusal.week));
      console.ShowLine("");
      console.ShowLine("Get fresh copies of the 'PWEEKnn' files and start over.");
      return Ending::kWeekFileUnusable;
    case Refusal::Kind::kFault:
      // Every fault gets its own line before the outcome is told once, and NextStep then sums up
      // the cure for all of them, so the user can mend several files before the next run.
      ReportFault(console, errors, refusal.fault);
      for (const Fault& later : refusal.later_faults) ReportFault(console, errors, later);
      // Only an undo says what it did not do.
      errors << "zentharo: " << Outcome(state, nothing_done) << '\n'
             << NextStep(refusal, nothing_done == nullptr ? "zentharo" : "zentharo --undo");
      return Ending::kWeekFileUnusable;
    case Refusal::Kind::kSameFile:
      errors << "zentharo: " << name << " is the same file as " << WeekFileName(refusal.other)
             << "; " << Outcome(state, nothing_done) << '\n';
      return Ending::kWeekFileUnusable;
    case Refusal::Kind::kInTheWay:
      errors << "zentharo: " << journal_format::kJournalTempName << ": " << CauseWords(refusal.fault.cause)
             << ", where the new journal is to be made; move it aside; nothing was written.\n";
      return Ending::kWeekFileUnusable;
    case Refusal::Kind::kFolder: {
      std::string path;
      const bool known = file_system.CurrentFolder(&path) == 0 && !path.empty();
      errors << "zentharo: cannot write in this folder" << (known ? " (" + path + ")" : "") << ": "
             << CauseWords(refusal.fault.cause) << "; " << (nothing_done ? nothing_done : "nothing was written") << ".\n"
             << "zentharo: the journal (" << journal_format::kJournalName << ") and the lock file ("
             << kLockName << ") need writing there: make the folder writable, then run zentharo "
                "again.\n";
      // No week file is at fault here, so the ending is that of a file fault and not
      // kWeekFileUnusable.
      return Ending::kFileFault;
    }
    case Refusal::Kind::kTooManyConversions:
      console.ShowLine(kConversionLimit);
      return Ending::kTooManyConversions;
  }
  return Ending::kWeekFileUnusable;
}

// With `interrupted` false the reason for the stop is not told here, only where the set stands.
void ReportStop(Console& console, std::ostream& errors, const SetState& state, bool interrupted) {
  console.Flush();
  errors << "zentharo: " << (interrupted ? "interrupted; " : "") << DescribeSet(state) << '\n';
}

// Call this with the folder's lock held, since another run could be making its journal under the
// same temporary name.
void RemoveLeftoverJournal(Console& console, FileSystem& file_system) {
  // Having no leftover file is the ordinary case and needs no note; any other failure to remove it
  // is passed over just as quietly.
  if (file_system.Remove(journal_format::kJournalTempName) != 0) return;
  console.ShowLine("Note: an earlier run stopped before it changed any week file.");
  console.ShowLine("");
}

namespace {

// What is wrong with a journal's opening part, as a clause.
std::string HeaderWords(const JournalDamage& damage) {
  using Header = journal_format::HeaderProblem;
  switch (damage.header) {
    // Shares the next case's words, so header damage without a closer reason still gives a whole
    // clause.
    case Header::kNone:
    case Header::kNotAJournal: return "it is not a journal of this program";
    case Header::kUnknownVersion:
      return "it is in a form that this version of zentharo cannot read (journal format " +
             std::to_string(damage.version) + ")";
    case Header::kCutShort: return "it is cut short at its start";
    case Header::kUnreadable: return "its opening part is unreadable";
    case Header::kUnknownSettings:
      return "its opening part holds settings that this version of zentharo does not know";
  }
  return "";
}

// Why the week file cannot do without the saved hours that are lost, as
// the words that follow theirs: ", and PWEEK-05 has changed since ...";
// nothing when that is all there is to say.
std::string WeekFileWords(const JournalDamage& damage) {
  switch (damage.week_file) {
    // The lost hours are then the whole story, and DamageWords adds nothing after them.
    case JournalDamage::WeekFile::kNeedsThem: break;
    case JournalDamage::WeekFile::kChangedSince:
      return ", and " + WeekFileName(damage.week) + " has changed since the conversion began";
    case JournalDamage::WeekFile::kNotAsSaved:
      return ", and " + WeekFileName(damage.week) + " is not as they were saved from it";
    case JournalDamage::WeekFile::kUnreadable:
      return ", and " + damage.week_fault.file + " " + FaultWords(damage.week_fault);
  }
  return "";
}

}  // namespace

// Most kinds return a whole clause at once. The two kinds about lost hours leave the switch
// instead, so that the week file's part can follow: "cut short before the Eastern times of
// PWEEK-05, and PWEEK-05 has changed since the conversion began".
std::string DamageWords(const JournalDamage& damage) {
  using Kind = JournalDamage::Kind;
  // Only kCannotOpen and kCannotRead use this text; the other kinds speak without the system's
  // reason.
  const std::string reason = ErrorText(damage.fault.cause.error);
  std::string words;
  switch (damage.kind) {
    case Kind::kNone: return "";
    case Kind::kSymbolicLink: return "it is a symbolic link, not a journal";
    case Kind::kFolder: return "it is a folder, not a journal";
    case Kind::kNotAFile: return "it is not an ordinary file";
    case Kind::kCannotOpen: return "it cannot be opened: " + reason;
    case Kind::kCannotRead:
      // A read of a regular file fails so only at an offset no file can
      // reach: one that its opening part's sizes add up to.
      if (damage.week == 0 && ErrorCode(damage.fault.cause.error) == EINVAL) {
        return "its opening part gives sizes that no journal can have";
      }
      // Week 0 means that the read failed outside any week's saved hours, so no week file is
      // named.
      if (damage.week == 0) return "it cannot be read: " + reason;
      return "the Eastern times it saved for " + WeekFileName(damage.week) +
             " cannot be read: " + reason;
    case Kind::kUnknownMark:
      return "it holds a progress mark that this version of zentharo does not know";
    case Kind::kHeader: return HeaderWords(damage);
    case Kind::kHoursCutShort:
      words = SavedHoursWords(Cause::Found::kCutShort, damage.week);
      break;
    case Kind::kHoursUnreadable:
      words = SavedHoursWords(Cause::Found::kFailsChecksum, damage.week);
      break;
  }
  return words + WeekFileWords(damage);
}

void ReportDamagedJournal(Console& console, std::ostream& errors, const JournalDamage& damage) {
  const std::string problem = DamageWords(damage);
  console.Flush();
  // Whatever the damage, the files may hold converted times that only the
  // journal tells from Eastern ones.
  errors << "zentharo: " << journal_format::kJournalName << " is damaged (" << problem
         << "); nothing was written.\n"
         << "zentharo: the week files may already be converted. Keep them and the journal as "
            "they are, and compare the files with your Eastern copy: a run without the journal "
            "would convert them again. Once the week files are the Eastern copy again, remove "
         << journal_format::kJournalName << ".\n";
}

namespace {

// "CENTRAL TIME ZONE on 2026-12-23 at 10:32", the conversion's start in local time.
std::string ZoneAndTime(const JournalContents& journal, int conversion) {
  const std::time_t when = static_cast<std::time_t>(journal.began(conversion));
  std::tm local = {};
  // The question marks stay when the local time cannot be worked out, so the sentence is still
  // whole. The formats give 10 and 5 characters for a four-digit year, which fit with their
  // closing null.
  char date[32] = "?", time[16] = "?";
  if (platform::LocalTime(when, &local)) {
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::strftime(time, sizeof time, "%H:%M", &local);
  }
  return std::string(journal.zone(conversion).name) + " TIME ZONE on " + date + " at " + time;
}

}  // namespace

// Folds three or more weeks in a row into a range and names shorter runs one by one. Weeks 1, 2,
// 3, 5 and 6 make three items and read "PWEEK-01 to PWEEK-03, PWEEK-05 and PWEEK-06". No week
// marked gives an empty text, which callers also use as a test.
std::string WeekNames(const ByWeek<bool>& weeks) {
  std::vector<std::string> items;
  for (int first = 1; first <= WEEK_COUNT; ++first) {
    if (!weeks[first]) continue;
    // The loop below looks one week ahead, so it checks the bound before it reads `last + 1`.
    int last = first;
    while (last < WEEK_COUNT && weeks[last + 1]) ++last;
    if (last - first >= 2) {
      items.push_back(WeekFileName(first) + " to " + WeekFileName(last));
    } else {
      for (int week = first; week <= last; ++week) items.push_back(WeekFileName(week));
    }
    // The loop's own step then goes to `last + 1`, which is unmarked or past the end, so no week
    // is named twice.
    first = last;
  }
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  }
  return text;
}

namespace {

// Whether `names` stands for one week file or several.
bool Several(const ByWeek<bool>& weeks) {
  int count = 0;
  for (int week = 1; week <= WEEK_COUNT; ++week) count += weeks[week];
  // Chooses between "was" and "were" and the like; an empty set counts as singular, so callers see
  // to it that a week is named.
  return count > 1;
}

// The weeks that take conversion `conversion`.
ByWeek<bool> WeeksOf(const JournalContents& journal, int conversion) {
  ByWeek<bool> weeks{};
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    // Bit n of the week's mask stands for conversion n, counted from 0: a mask of 5 means that the
    // week takes conversions 0 and 2 but not 1.
    weeks[week] = (journal.week_conversions(week) >> conversion) & 1;
  }
  return weeks;
}

}  // namespace

// Marks the weeks whose files the journal still speaks for. ShowRecord uses it so that a new file
// is not said to have been converted.
ByWeek<bool> JournalsWeeks(const SetState& state) {
  ByWeek<bool> weeks{};
  for (int week = 1; week <= WEEK_COUNT; ++week) weeks[week] = state.state(week) != WeekState::kDifferent;
  return weeks;
}

// The tests run from the strongest fact to the weakest and the first that holds decides, so their
// order matters: a different file first, then a week at Eastern time, then one at Eastern but for
// some records, and last a week with converted times.
WeekCourse CourseOf(const JournalContents& journal, const SetState& state, int week) {
  // Once the conversion is done or an undo has begun, a week at Eastern time is not waiting for
  // the last conversion.
  const bool over = journal.done || journal.undo_begun;
  const bool waits = !over && journal.TakesLast(week);
  // The file is not the one the journal saved, so the journal's marks say nothing of it and it
  // starts anew.
  if (state.state(week) == WeekState::kDifferent) return WeekCourse::kFresh;
  // The same Eastern week can mean two things. While the last conversion is under way, takes this
  // week and still has something to write in it, the week is unfinished; after that conversion is
  // done it counts as fresh.
  if (state.StandsAtEastern(week)) {
    return waits && state.NeedsWriting(week, WalkAim::kConvert) ? WeekCourse::kUnfinished
                                                                 : WeekCourse::kFresh;
  }
  if (state.EasternButFor(week)) {
    if (waits) return WeekCourse::kUnfinished;
    // With no conversion waiting, the state tells whether the week may count as fresh or has to be
    // marked as reset; both are converted as new weeks.
    return state.CorrectedAtEastern(week) ? WeekCourse::kFresh : WeekCourse::kReset;
  }
  // Here `over` plays no part: a week with converted times that still has records to write is
  // unfinished even under a journal marked done.
  if (state.NeedsWriting(week, WalkAim::kConvert)) return WeekCourse::kUnfinished;
  return WeekCourse::kKept;
}

namespace {

// What the weeks' courses, and how the weeks were read, say of the set.
struct SetSeen {
  bool any_unfinished = false;
  bool any_new = false;    // kFresh or kReset
  bool all_new = true;     // every week kFresh
  bool untouched = true;   // every week as the journal saved it
};

// Gathers the weeks in one pass: the "any" marks start false and one week can set them, the others
// start true and one week can clear them.
SetSeen SeenOf(const ByWeek<WeekCourse>& weeks, const SetState& state) {
  SetSeen seen;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    seen.any_unfinished = seen.any_unfinished || weeks[week] == WeekCourse::kUnfinished;
    seen.any_new = seen.any_new || weeks[week] == WeekCourse::kFresh ||
                   weeks[week] == WeekCourse::kReset;
    seen.all_new = seen.all_new && weeks[week] == WeekCourse::kFresh;
    // This looks at how the week was read, not at its course. A set of all different files is
    // wholly kFresh, yet it is not untouched.
    seen.untouched = seen.untouched && state.state(week) == WeekState::kUnchanged;
  }
  return seen;
}

}  // namespace

// The order of the choices decides. An untouched set comes first, or its waiting weeks would be
// offered as a conversion to finish although none was written. Unfinished weeks come before new
// ones. With weeks 1 to 16 kept and week 17 different, nothing is unfinished and not all are new,
// so the answer is kNewWeeks; with every week kept it is kAgain.
RunCourse CourseOfRun(const JournalContents& journal, const SetState& state) {
  using Next = RunCourse::Next;
  RunCourse course;
  for (int week = 1; week <= WEEK_COUNT; ++week) course.weeks[week] = CourseOf(journal, state, week);
  const SetSeen set = SeenOf(course.weeks, state);
  // No week was ever written: the run that made the journal stopped first.
  const bool never_written =
      set.untouched && !journal.AnyMarkedConverted() && !journal.done && !journal.undo_begun;
  // The journal goes only when no record needs it; otherwise the new
  // weeks are converted beside what it keeps.
  if (never_written && state.MayDropJournal()) course.next = Next::kReplace;
  else if (set.any_unfinished) course.next = Next::kFinish;
  else if (set.all_new && state.MayDropJournal()) course.next = Next::kReplace;
  else if (set.any_new) course.next = Next::kNewWeeks;
  else course.next = Next::kAgain;
  return course;
}

// Gives the weeks that a run would convert as new, or none at all while something begun earlier is
// still open.
ByWeek<bool> NewWeekFiles(const JournalContents& journal, const SetState& state) {
  ByWeek<bool> fresh{};
  // An undo that has begun is to be finished: no week is new until then.
  if (journal.undo_begun) return fresh;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const WeekCourse course = CourseOf(journal, state, week);
    // One unfinished week empties the whole answer. `fresh` may already hold earlier weeks, so an
    // empty set is returned in its place.
    if (course == WeekCourse::kUnfinished) return {};
    // A reset week is converted from Eastern time like a fresh one, so both count as new here.
    fresh[week] = course == WeekCourse::kFresh || course == WeekCourse::kReset;
  }
  return fresh;
}

void ShowConversions(Console& console, const JournalContents& journal, const ByWeek<bool>& named) {
  // Only conversions that some week named took are told.
  std::vector<ByWeek<bool>> weeks;
  std::vector<int> told;
  // Stays true only when all weeks are named and each of them took every conversion; then "These
  // week files" can stand for the names. A conversion that is left out below still clears it.
  bool every = true;
  for (int week = 1; week <= WEEK_COUNT; ++week) every = every && named[week];
  for (int conversion = 0; conversion < journal.conversions(); ++conversion) {
    ByWeek<bool> taken = WeeksOf(journal, conversion);
    bool any = false;
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      every = every && taken[week];
      taken[week] = taken[week] && named[week];
      any = any || taken[week];
    }
    // Skipped here, before the printing, so that the full stop falls on the last conversion that
    // is really told.
    if (!any) continue;
    weeks.push_back(taken);
    told.push_back(conversion);
  }
  // A second pass is needed because both the wording and the place of the full stop are known only
  // after every conversion has been looked at.
  for (std::size_t i = 0; i < told.size(); ++i) {
    const std::string end = i + 1 == told.size() ? "." : ",";
    if (every) {
      console.ShowLine(std::string(i == 0 ? "These week files were converted to " : "and then to ") +
                       ZoneAndTime(journal, told[i]) + end);
    } else {
      console.ShowLine(WeekNames(weeks[i]) + (Several(weeks[i]) ? " were" : " was") +
                       " converted to " + ZoneAndTime(journal, told[i]) + end);
    }
  }
}

// `converting` has to mark at least one week, since its names open the sentence. With only week 4
// marked it reads "PWEEK-04 is a new week file and will be converted; PWEEK-01 to PWEEK-03 and
// PWEEK-05 to PWEEK-17 are left as they are."
void ShowNewWeeks(Console& console, const JournalContents& journal,
                  const ByWeek<bool>& converting) {
  ByWeek<bool> left{};
  bool any_left = false;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    left[week] = !converting[week];
    any_left = any_left || left[week];
  }
  // Every week converted anew, as after an undo that kept the journal for
  // records changed since: the run is as a first one.
  if (!any_left) return;
  // The history of the weeks left comes first, so the user sees why they are not converted along
  // with the new ones.
  ShowConversions(console, journal, left);
  console.ShowLine(WeekNames(converting) + (Several(converting) ? " are new week files" : " is a new week file") +
                   " and will be converted; " + WeekNames(left) +
                   (Several(left) ? " are" : " is") + " left as " +
                   (Several(left) ? "they are." : "it is."));
  console.ShowLine("");
}

namespace {

// The time the week's records stand in after the journal's conversions
// of it: "CENTRAL TIME ZONE", or "the times of 2 conversions (to CENTRAL
// TIME ZONE, then to WESTERN TIME ZONE)".
std::string TimeOf(const JournalContents& journal, int week) {
  // Each conversion shifts the times again, so after two or more no single zone describes them and
  // the text lists them all in turn.
  const std::vector<int> taken = journal.conversions_of(week);
  if (taken.empty()) return "Eastern time";
  if (taken.size() == 1) return journal.zone(taken[0]).name + std::string(" TIME ZONE");
  std::string text = "the times of " + std::to_string(taken.size()) + " conversions (";
  for (std::size_t i = 0; i < taken.size(); ++i) {
    text += std::string(i == 0 ? "to " : ", then to ") + journal.zone(taken[i]).name + " TIME ZONE";
  }
  return text + ")";
}

}  // namespace

void ShowOtherZones(Console& console, const JournalContents& journal,
                    const ByWeek<bool>& converting, const ZoneChoice& zone) {
  // The weeks left, by the time they stand in, in the order of their first week.
  std::vector<std::pair<std::string, ByWeek<bool>>> groups;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const std::vector<int> taken = journal.conversions_of(week);
    // A week is passed over when it is being converted now or when its one conversion went to the
    // chosen zone. A week with two conversions is named even if the last went to that zone, and
    // one with none is named as standing in Eastern time.
    if (converting[week] || (taken.size() == 1 && journal.zone(taken[0]).letter == zone.letter)) {
      continue;
    }
    const std::string time = TimeOf(journal, week);
    // The text itself is the key: weeks whose times are described alike share a group. A plain
    // search through the list keeps the groups in the order of their first week.
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& known) { return known.first == time; });
    // Inserting may move the list's storage, so the iterator is taken anew from the insert before
    // it is used.
    if (group == groups.end()) group = groups.insert(groups.end(), {time, ByWeek<bool>{}});
    group->second[week] = true;
  }
  if (groups.empty()) return;
  std::string text = "Note: ";
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const ByWeek<bool>& weeks = groups[i].second;
    // The verb stands after the first group only and serves the rest: "PWEEK-01 to PWEEK-03 stay
    // in CENTRAL TIME ZONE and PWEEK-05 in WESTERN TIME ZONE". It is "stays" just for one week in
    // one group.
    text += (i == 0 ? "" : i + 1 == groups.size() ? " and " : ", ") + WeekNames(weeks) +
            (i > 0 ? "" : Several(weeks) || groups.size() > 1 ? " stay" : " stays") + " in " +
            groups[i].first;
  }
  console.ShowLine(text + ", not " + zone.name + " TIME ZONE.");
}

// Call this only with some week marked, since the names open the sentence. It goes to the error
// stream, so it is seen even when the console's output is sent elsewhere.
void ReportWaitingWeeks(Console& console, std::ostream& errors, const ByWeek<bool>& waiting) {
  console.Flush();
  errors << "zentharo: " << WeekNames(waiting)
         << (Several(waiting) ? " are new week files and were" : " is a new week file and was")
         << " left as " << (Several(waiting) ? "they are" : "it is")
         << "; run zentharo again to convert " << (Several(waiting) ? "them" : "it") << ".\n";
}

// Judges by the records, not by `journal.done`: when no week has anything left to write the
// conversion counts as finished, even if the journal was not marked so. An undo that has begun
// makes it false at once.
bool ConversionFinished(const JournalContents& journal, const SetState& state) {
  bool finished = !journal.undo_begun;
  for (int week = 1; week <= WEEK_COUNT && finished; ++week) {
    finished = !state.NeedsWriting(week, WalkAim::kConvert);
  }
  return finished;
}

void ShowRecord(Console& console, const JournalContents& journal, const SetState& state,
                bool undoing) {
  const std::string zone = std::string(journal.last_zone().name) + " TIME ZONE";
  // This has to be asked first. ConversionFinished is false for an undo as well, and the last
  // branch would then tell of an unfinished conversion.
  if (journal.undo_begun) {
    console.ShowLine("An undo of the conversion to " + zone + " did not finish.");
    console.ShowLine(DescribeSet(state));
  } else if (ConversionFinished(journal, state)) {
    ShowConversions(console, journal, JournalsWeeks(state));
    // A user who is already undoing needs neither the warning about a second conversion nor the
    // hint to run --undo.
    if (!undoing) {
      ByWeek<bool> converted{};
      for (int week = 1; week <= WEEK_COUNT; ++week) {
        // Unchanged weeks still stand as the journal saved them and different ones are new files,
        // so neither belongs in the warning about shifting times twice.
        converted[week] = state.state(week) != WeekState::kUnchanged &&
                          state.state(week) != WeekState::kDifferent;
      }
      console.ShowLine(WeekNames(converted).empty()
                           ? "Converting them again would shift their times a second time."
                           : "Converting again would shift the times of " +
                                 WeekNames(converted) + " twice.");
      console.ShowLine("To bring back their Eastern times, run: zentharo --undo");
    }
  } else {
    console.ShowLine("An earlier conversion to " + zone + " did not finish.");
    console.ShowLine(DescribeSet(state));
  }
}

// Names every file singly, where WeekNames would fold a run: weeks 2, 3 and 4 give "PWEEK-02,
// PWEEK-03 and PWEEK-04 are new week files". At least one week has to be different, or the text
// has no names.
std::string DifferentWeeks(const SetState& state) {
  std::vector<std::string> names;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (state.state(week) == WeekState::kDifferent) names.push_back(WeekFileName(week));
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return text + (names.size() == 1 ? " is a new week file" : " are new week files");
}

void ReportDifferentWeeks(Console& console, std::ostream& errors, const SetState& state) {
  console.Flush();
  int count = 0;
  // Each comparison adds 0 or 1, and the count only chooses between "its" and "their".
  for (int week = 1; week <= WEEK_COUNT; ++week) count += state.state(week) == WeekState::kDifferent;
  errors << "zentharo: " << DifferentWeeks(state) << ", and none of " << (count == 1 ? "its" : "their")
         << " records was written.\n";
}

// Call this once the week is on disk, because the line tells the user that the week is done.
// `what` follows the week's number after one space.
void ShowWeekLine(Console& console, int week, const char* what, const RecordTally& tally,
                  bool restoring) {
  console.ShowLine("");
  console.ShowText("Week #");
  console.ShowNumber(week);
  console.ShowLine(std::string(" ") + what);
  // Each note is empty when the tally has nothing to tell, so a week without oddities shows its
  // one line alone.
  if (const std::string note = MidnightNote(tally); !note.empty()) console.ShowLine(note);
  if (const std::string note = ChangedRecordsNote(tally); !note.empty()) console.ShowLine(note);
  if (const std::string note = GoneRecordsNote(tally); !note.empty()) console.ShowLine(note);
  // Mended dates are told only while Eastern times are being brought back; a conversion leaves
  // that note out.
  if (restoring) {
    if (const std::string note = MendedDatesNote(tally); !note.empty()) console.ShowLine(note);
  }
  // Shows the week at once instead of leaving it in a buffer while the next week is worked on.
  console.Flush();
}

}  // namespace zentharo
