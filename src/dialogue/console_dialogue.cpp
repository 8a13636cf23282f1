#include "dialogue/console_dialogue.h"

#include "dialogue/standard_streams.h"
#include "platform/standard_descriptors.h"

namespace zentharo {

void Console::ClearScreen() {
  if (clears_screen_ && input_fault_ == 0) out_ << "\x1b[H\x1b[2J";
}

void Console::ShowLine(std::string_view text) {
  if (input_fault_ == 0) out_ << text << '\n';
}

void Console::ShowText(std::string_view text) {
  if (input_fault_ == 0) out_ << text;
}

void Console::ShowNumber(int number) {
  if (input_fault_ != 0) return;
  const long value = number;
  out_ << (value < 0 ? '-' : ' ') << (value < 0 ? -value : value) << ' ';
}

void Console::Bell() {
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

void Console::Flush() { out_.flush(); }

Error Console::OutputFault() const { return StreamFault(out_); }

bool IsYes(std::string_view reply) { return UpperCase(reply) == "Y"; }

bool TerminalClears(int out_fd) { return platform::ScreenClears(out_fd); }

}  // namespace zentharo
