#include "dialogue/console_dialogue.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "dialogue/standard_streams.h"
#include "platform/standard_descriptors.h"

namespace zentharo {

Console::Console(std::istream& in, std::ostream& out, bool at_terminal, SteadyClock now,
                 TerminalWidth width)
    : in_(in), out_(out), at_terminal_(at_terminal), now_(std::move(now)), width_(std::move(width)) {
  if (!now_) {
    now_ = [] {
      return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count());
    };
  }
}

void Console::ClearScreen() {
  EndProgress();
  if (at_terminal_ && input_fault_ == 0) {
    out_ << "\x1b[H\x1b[2J";
    column_ = 0;
  }
}

void Console::ShowProgress(std::string_view text) {
  if (!at_terminal_ || input_fault_ != 0) return;
  // Back to the start of the line, the text, and the rest of the line
  // cleared. The last column stays free: a terminal that wraps as soon as
  // it is written would start a line that '\r' cannot come back from.
  // A line with text on it, such as a prompt whose answer came from a
  // pipe, is ended first, so that the progress does not write over it.
  if (!progress_shown_ && column_ != 0) {
    out_ << '\n';
    column_ = 0;
    line_ended_ = true;
  }
  const std::size_t width = Width();
  out_ << '\r' << FitOnOneLine(text, width > 1 ? width - 1 : width) << "\x1b[K";
  out_.flush();
  progress_shown_ = true;
}

void Console::EndProgress() {
  if (!progress_shown_) return;
  progress_shown_ = false;
  out_ << "\r\x1b[K";
}

void Console::ShowLine(std::string_view text) {
  EndProgress();
  if (input_fault_ != 0) return;
  if (std::exchange(line_ended_, false) && text.empty()) return;  // ended already
  out_ << BreakIntoLines(text, column_) << '\n';
  column_ = 0;
}

void Console::ShowText(std::string_view text) {
  EndProgress();
  line_ended_ = false;
  if (input_fault_ != 0) return;
  out_ << text;
  const std::size_t line_end = text.rfind('\n');
  column_ = line_end == std::string_view::npos ? column_ + Columns(text)
                                               : Columns(text.substr(line_end + 1));
}

void Console::ShowNumber(int number) {
  EndProgress();
  if (input_fault_ != 0) return;
  const long value = number;
  const std::string digits = std::to_string(value < 0 ? -value : value);
  out_ << (value < 0 ? '-' : ' ') << digits << ' ';
  column_ += digits.size() + 2;
}

void Console::Bell() {
  EndProgress();
  if (input_fault_ == 0) out_ << '\a';
}

std::string Console::AskLine(std::string_view prompt) {
  ShowText(prompt);
  out_.flush();
  if (OutputFault() != 0 || input_fault_ != 0) return {};
  if (in_.eof()) {
    ShowLine("");
    out_.flush();
    return {};
  }

  std::string line;
  std::streambuf* const source = in_.rdbuf();
  for (;;) {
    const int c = source->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in_.setstate(std::ios::eofbit);
      // Whatever comes next, on standard output or standard error, starts
      // on a line of its own rather than after the prompt.
      ShowLine("");
      out_.flush();
      input_fault_ = KeptFault(source);
      if (input_fault_ != 0) return {};
      break;
    }
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
    if (line.size() > kMaxReplyLength) return line;  // too long to be any answer
  }

  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const std::size_t last = line.find_last_not_of(" \t");
  return line.substr(first, last - first + 1);
}

std::string Console::Ask(std::string_view prompt, Question question) {
  std::string given;
  if (question == Question::kZone) given = given_zone_;
  // One character each, assigned as such: GCC 12 at -O3 warns wrongly of an
  // overlapping copy for an assignment from a string literal here.
  if (question == Question::kGoAhead && given_yes_) given.assign(1, 'y');
  if (question == Question::kTwice && given_yes_) given.assign(1, 'n');
  if (given.empty()) return AskLine(prompt);
  ShowText(prompt);
  ShowLine(given);
  out_.flush();
  if (OutputFault() != 0 || input_fault_ != 0) return {};
  return given;
}

void Console::Flush() {
  EndProgress();
  out_.flush();
}

Error Console::OutputFault() const { return StreamFault(out_); }

bool IsYes(std::string_view reply) { return UpperCase(reply) == "Y"; }

bool TerminalClears(int out_fd) { return platform::ScreenClears(out_fd); }

}  // namespace zentharo
