// The console the dialogue talks through, and the rules for its replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "core/file_system.h"
#include "core/text_rules.h"
#include "dialogue/line_breaking.h"

namespace zentharo {

// A reply line longer than this is none of the valid answers.
inline constexpr std::size_t kMaxReplyLength = 4096;

// A monotonic clock in nanoseconds.
using SteadyClock = std::function<std::int64_t()>;
// The columns of the terminal's lines now, or 0 when they are not known.
using TerminalWidth = std::function<std::size_t()>;

class Console {
 public:
  // `at_terminal` is whether `out` is a terminal that understands control
  // sequences: only then does ClearScreen clear it and ShowProgress show
  // anything. `now` is the clock that paces the progress shown; by
  // default the system's steady clock. `width` gives the terminal's
  // columns, which the progress shown never takes more of than one line;
  // by default they are not known.
  Console(std::istream& in, std::ostream& out, bool at_terminal, SteadyClock now = {},
          TerminalWidth width = {});

  bool at_terminal() const { return at_terminal_; }
  std::int64_t Now() const { return now_(); }
  // The terminal's columns now, or 0 when they are not known.
  std::size_t Width() const { return width_ ? width_() : 0; }

  // Clears the screen so that what follows starts at the top; writes
  // nothing when the console does not clear.
  void ClearScreen();
  // At a terminal, shows `text` on the current line in place of the
  // progress shown before, at once, cut where needed so that it keeps to
  // one line of the terminal (see FitOnOneLine). Whatever is shown next,
  // or a Flush, first erases it, so that it is never part of the transcript.
  void ShowProgress(std::string_view text);
  // The text, then a line end; a line longer than kLineColumns, counted
  // with what the line already holds, is broken as BreakIntoLines breaks it.
  void ShowLine(std::string_view text);
  // The text with no line end, as it is.
  void ShowText(std::string_view text);
  // A blank or minus sign, the digits, and one trailing blank: 1 is " 1 ".
  void ShowNumber(int number);
  // The bell character, with no line end.
  void Bell();
  // Shows the prompt, waits for one line and gives it without its line end,
  // without a carriage return before that, and without blanks and tabs
  // around it. End of input before a line gives the empty reply and ends
  // the prompt's line with a line end; once the input has ended, every
  // later prompt gets the same at once. A line longer than kMaxReplyLength
  // gives a reply that is none of the valid answers, and the rest of that
  // line is not read. A prompt that cannot be written out is not answered:
  // it gives the empty reply without reading. A failed read gives the empty
  // reply, ends the prompt's line, and sets InputFault.
  std::string AskLine(std::string_view prompt);
  // The questions of the dialogue, as --yes and --zone answer them.
  enum class Question {
    kGoAhead,   // a yes goes on: --yes answers y
    kZone,      // the zone letter: --zone answers it
    kTwice,     // a yes converts converted week files again: --yes answers n
  };
  // Replies that the command line gives in place of the input's: `zone`
  // the letter of --zone, or empty; `yes` for --yes.
  void GiveReplies(std::string zone, bool yes) {
    given_zone_ = std::move(zone);
    given_yes_ = yes;
  }
  // The letter that --zone gave, or empty.
  const std::string& given_zone() const { return given_zone_; }
  // As AskLine, but a question that the command line answers shows the
  // prompt and its reply and ends the line, as a terminal shows a typed
  // reply, and reads nothing.
  std::string Ask(std::string_view prompt, Question question);
  // Writes out everything shown so far.
  void Flush();

  // Why what was shown could not be written out: the output's error code
  // (EIO when its buffer keeps none), or 0 while nothing failed.
  Error OutputFault() const;
  // Why a reply could not be read: the input's error code, or 0 while no
  // read failed. The end of the input is no failure. Once it is set the
  // console shows nothing more and reads nothing more.
  Error InputFault() const { return input_fault_; }

 private:
  // Erases the progress line, if one is shown.
  void EndProgress();

  std::istream& in_;
  std::ostream& out_;
  bool at_terminal_;
  SteadyClock now_;
  TerminalWidth width_;
  std::size_t column_ = 0;  // characters on the line being written
  bool progress_shown_ = false;
  // A progress line ended the line it met, such as a prompt answered by a
  // pipe: the blank line that would have ended it is not shown again.
  bool line_ended_ = false;
  Error input_fault_ = 0;
  std::string given_zone_;
  bool given_yes_ = false;
};

// True only for "y" and "Y".
bool IsYes(std::string_view reply);

// Whether a console writing to `out_fd` is at a terminal that understands
// control sequences, to clear the screen and show progress in place: only
// a terminal whose TERM is set and is not "dumb", or a Windows console.
bool TerminalClears(int out_fd);

}  // namespace zentharo
