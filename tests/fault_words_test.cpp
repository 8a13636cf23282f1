// The words for every step and cause a fault can carry: what the user
// reads on standard error when a file operation fails.
#include "dialogue/fault_words.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

namespace zentharo {
namespace {

// Builds faults by hand and compares the sentence made from each with the exact text expected. The
// first test runs whole faults, made from an errno value or from a finding of the program, through
// FileAndFaultWords, which puts the file's name in front. The second passes bare causes to
// CauseWords, with no file or step around them. Both walk a local table, so a new wording needs
// only a new row.
Fault OfWeek(Fault fault, int week) {
  // The week changes the sentence: kRead with kCutShort gives "cannot read: the file became
  // shorter during the conversion" without one, but "cut short before the Eastern times of
  // PWEEK-03" with week 3.
  fault.week = week;
  return fault;
}

TEST(FaultWords, NameTheFileTheStepAndTheCause) {
  using Found = Cause::Found;
  // The rows for the temporary file spell out this name with .new added, so a change here must be
  // made there too.
  const std::string journal = ".zentharo-journal";
  const struct {
    Fault fault;
    // System messages are taken from ErrorText, since their text differs between platforms; the
    // program's own words are literals. A kCheck row has no "cannot ..." part: the cause directly
    // follows the name.
    std::string words;
  } cases[] = {
      {Fault::System("PWEEK-07", Step::kOpenForUpdate, EACCES),
       "PWEEK-07: cannot open for update: " + ErrorText(EACCES)},
      {Fault::System("PWEEK-07", Step::kOpen, ENOENT), "PWEEK-07: cannot open: " + ErrorText(ENOENT)},
      {Fault::System("PWEEK-02", Step::kRead, EIO), "PWEEK-02: cannot read: " + ErrorText(EIO)},
      {Fault::System("PWEEK-02", Step::kReadStatus, EIO),
       "PWEEK-02: cannot read the file's status: " + ErrorText(EIO)},
      {Fault::System("PWEEK-05", Step::kWrite, ENOSPC), "PWEEK-05: cannot write: " + ErrorText(ENOSPC)},
      {Fault::System("PWEEK-05", Step::kFlush, EIO), "PWEEK-05: cannot flush to disk: " + ErrorText(EIO)},
      {Fault::System("PWEEK-05", Step::kClose, EBADF), "PWEEK-05: cannot close: " + ErrorText(EBADF)},
      {Fault::System("PWEEK-09", Step::kFollowLink, ELOOP),
       "PWEEK-09: cannot follow its link: " + ErrorText(ELOOP)},
      {Fault::System(journal, Step::kCreateTemporary, EEXIST),
       journal + ": cannot create .zentharo-journal.new: " + ErrorText(EEXIST)},
      {Fault::System(journal, Step::kRenameTemporary, EXDEV),
       journal + ": cannot rename .zentharo-journal.new: " + ErrorText(EXDEV)},
      {Fault::System(journal, Step::kRemove, EROFS), journal + ": cannot remove: " + ErrorText(EROFS)},
      {Fault::System(".", Step::kFlushFolder, EIO), ".: cannot flush the folder to disk: " + ErrorText(EIO)},
      {Fault::Found("PWEEK-03", Step::kOpenForUpdate, Found::kNotRegular),
       "PWEEK-03: cannot open for update: not a regular file"},
      {Fault::Found("PWEEK-03", Step::kCheck, Found::kNotRegular), "PWEEK-03: not a regular file"},
      {Fault::Found("PWEEK-03", Step::kRead, Found::kCutShort),
       "PWEEK-03: cannot read: the file became shorter during the conversion"},
      {Fault::Found("PWEEK-04", Step::kCheck, Found::kFewerRecords),
       "PWEEK-04: holds fewer records than when the conversion began"},
      {Fault::Found(journal, Step::kCheck, Found::kNoRoom),
       journal + ": holds 8 conversions already; undo them first"},
      // A part of the journal that belongs to a week names the week.
      {OfWeek(Fault::Found(journal, Step::kRead, Found::kCutShort), 3),
       journal + ": cut short before the Eastern times of PWEEK-03"},
      {OfWeek(Fault::Found(journal, Step::kRead, Found::kFailsChecksum), 3),
       journal + ": the Eastern times it saved for PWEEK-03 are unreadable"},
      {OfWeek(Fault::Found(journal, Step::kCheck, Found::kHoursNotSaved), 12),
       journal + ": does not hold the saved hours of PWEEK-12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    // A fault converts to true when it holds a failure. An ASSERT ends the whole test, so later
    // rows are then not run.
    ASSERT_TRUE(c.fault);
    EXPECT_EQ(FileAndFaultWords(c.fault), c.words);
  }
  // A default Fault means success: it tests false and has no words.
  EXPECT_FALSE(Fault{});
  EXPECT_EQ(FaultWords(Fault{}), "");
}

TEST(FaultWords, SayWhyAFileIsNotThere) {
  using Found = Cause::Found;
  const struct {
    Cause cause;
    std::string words;
  } cases[] = {
      {Cause::System(ENOENT), ErrorText(ENOENT)},
      {Cause::Of(Found::kDirectory), "is a directory"},
      {Cause::Of(Found::kNotRegular), "not a regular file"},
      {Cause::Of(Found::kDanglingLink), "dangling symbolic link"},
      {Cause::Of(Found::kInTheWay), "is in the way"},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, as the loop shares one EXPECT line.
    SCOPED_TRACE(c.words);
    EXPECT_EQ(CauseWords(c.cause), c.words);
  }
}

}  // namespace
}  // namespace zentharo
