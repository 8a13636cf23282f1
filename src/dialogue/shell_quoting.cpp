#include "dialogue/shell_quoting.h"

namespace zentharo {
namespace {

bool IsPrintable(unsigned char c) { return c >= 0x20 && c < 0x7f; }

void AppendEscape(std::string& out, unsigned char c) {
  static constexpr struct {
    unsigned char byte;
    char letter;
  } kLetters[] = {{'\a', 'a'}, {'\b', 'b'}, {'\t', 't'}, {'\n', 'n'},
                  {'\v', 'v'}, {'\f', 'f'}, {'\r', 'r'}};
  out += '\\';
  for (const auto& escape : kLetters) {
    if (escape.byte == c) {
      out += escape.letter;
      return;
    }
  }
  out += static_cast<char>('0' + (c >> 6));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

}  // namespace

std::string ShellQuoted(std::string_view text) {
  std::string out = "'";
  bool escaping = false;  // inside a $'...' part rather than a '...' one
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if (!IsPrintable(c)) {
      if (!escaping) out += "'$'";  // ends the '...' part, starts a $'...' one
      escaping = true;
      AppendEscape(out, c);
    } else if (c == '\'') {
      out += "'\\''";  // ends either part, a quoted quote, and a new '...' part
      escaping = false;
    } else {
      if (escaping) out += "''";  // ends the $'...' part, starts a '...' one
      escaping = false;
      out += byte;
    }
  }
  out += '\'';
  return out;
}

}  // namespace zentharo
