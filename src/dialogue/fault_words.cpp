/*
 * Puts a failure into the clause that follows a file's name in a message. FaultWords joins two
 * halves, what was being tried (StepWords) and why it failed (CauseWords), but lets the cause
 * stand alone for a check and names the week when the journal's saved hours are at fault. Nothing
 * is printed here and no closing full stop is added, so callers can set the clause inside a longer
 * sentence.
 */
#include "dialogue/fault_words.h"

#include "core/week_files.h"
#include "journal/contents.h"
#include "journal/format.h"

namespace zentharo {

std::string CauseWords(const Cause& cause) {
  switch (cause.found) {
    case Cause::Found::kSystemError: return ErrorText(cause.error);
    case Cause::Found::kDirectory: return "is a directory";
    case Cause::Found::kNotRegular: return "not a regular file";
    case Cause::Found::kDanglingLink: return "dangling symbolic link";
    case Cause::Found::kInTheWay: return "is in the way";
    case Cause::Found::kCutShort: return "the file became shorter during the conversion";
    case Cause::Found::kFailsChecksum: return "it fails its checksum";
    case Cause::Found::kFewerRecords: return "holds fewer records than when the conversion began";
    case Cause::Found::kNoRoom:
      return "holds " + std::to_string(kMostConversions) + " conversions already; undo them first";
    case Cause::Found::kHoursNotSaved: return "does not hold the saved hours of its week files";
    case Cause::Found::kReplaced:
      return "was replaced or changed by another program since the checks; it was not written";
  }
  // Reached only by a value that no case above names; the switch has no default, so a compiler can
  // warn when a new kind is added without words.
  return "";
}

namespace {

std::string StepWords(Step step) {
  switch (step) {
    case Step::kNone: return "";
    case Step::kOpen: return "cannot open";
    case Step::kOpenForUpdate: return "cannot open for update";
    case Step::kCreateTemporary:
      return "cannot create " + std::string(journal_format::kJournalTempName);
    case Step::kRead: return "cannot read";
    case Step::kReadStatus: return "cannot read the file's status";
    case Step::kWrite: return "cannot write";
    case Step::kFlush: return "cannot flush to disk";
    case Step::kClose: return "cannot close";
    case Step::kRenameTemporary:
      return "cannot rename " + std::string(journal_format::kJournalTempName);
    case Step::kRemove: return "cannot remove";
    case Step::kFollowLink: return "cannot follow its link";
    case Step::kFlushFolder: return "cannot flush the folder to disk";
    // FaultWords answers a check before it asks for the step, so these empty words do not end up
    // in front of a colon.
    case Step::kCheck: return "";
  }
  return "";
}

}  // namespace

std::string FaultWords(const Fault& fault) {
  // A Fault tests false when it stands for success, so callers may ask for its words without
  // looking first.
  if (!fault) return "";
  // The saved hours of a week, as the journal holds them, are not whole.
  if (fault.week != 0) {
    // These causes need the week's name to make sense, so they are told before the step is looked
    // at. Any other cause with a week, such as a system error, goes on to the general form below,
    // which does not name the week.
    if (fault.cause.found == Cause::Found::kCutShort ||
        fault.cause.found == Cause::Found::kFailsChecksum) {
      return SavedHoursWords(fault.cause.found, fault.week);
    }
    if (fault.cause.found == Cause::Found::kHoursNotSaved) {
      return "does not hold the saved hours of " + WeekFileName(fault.week);
    }
  }
  // A check names only what it found.
  if (fault.step == Step::kCheck) return CauseWords(fault.cause);
  return StepWords(fault.step) + ": " + CauseWords(fault.cause);
}

// Anything but kCutShort gets the words for a failed checksum, so a caller must have narrowed the
// cause to those two first, as FaultWords does.
std::string SavedHoursWords(Cause::Found found, int week) {
  if (found == Cause::Found::kCutShort) {
    return "cut short before the Eastern times of " + WeekFileName(week);
  }
  return "the Eastern times it saved for " + WeekFileName(week) + " are unreadable";
}

std::string FileAndFaultWords(const Fault& fault) {
  return fault.file + ": " + FaultWords(fault);
}

}  // namespace zentharo
