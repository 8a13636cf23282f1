#include "dialogue/line_breaking.h"

#include <algorithm>

namespace zentharo {

namespace {

bool Continues(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The end of the longest start of `text` from `from` that takes at most
// `columns` columns, with the bytes that continue its last character.
std::size_t EndOfColumns(std::string_view text, std::size_t from, std::size_t columns) {
  std::size_t end = from, taken = 0;
  while (end < text.size()) {
    if (!Continues(text[end])) {
      if (taken == columns) break;
      ++taken;
    }
    ++end;
  }
  return end;
}

// The last blank from `blank` back that is not followed by an option, so
// that an option stays with the word before it and no command is split
// ("zentharo --status"); `blank` itself when every one is.
std::size_t BeforeNoOption(std::string_view text, std::size_t from, std::size_t blank) {
  for (std::size_t earlier = blank; earlier != std::string_view::npos && earlier > from;) {
    std::size_t word = earlier;
    while (word < text.size() && text[word] == ' ') ++word;
    if (word >= text.size() || text[word] != '-') return earlier;
    earlier = text.rfind(' ', earlier - 1);
  }
  return blank;
}

// Where a line of `text` from `from` with room for `room` columns ends,
// at a blank when there is one: the line is [from, *line_end), and the
// next begins at the return value.
std::size_t BreakAt(std::string_view text, std::size_t from, std::size_t room,
                    std::size_t* line_end) {
  const std::size_t full = EndOfColumns(text, from, room);
  // A blank just after the full line breaks it as well as one inside it.
  std::size_t blank = full < text.size() && text[full] == ' ' ? full : text.rfind(' ', full);
  blank = BeforeNoOption(text, from, blank);
  if (blank == std::string_view::npos || blank <= from) {
    *line_end = full;
    return full;
  }
  std::size_t next = blank;
  while (next < text.size() && text[next] == ' ') ++next;
  while (blank > from && text[blank - 1] == ' ') --blank;
  if (blank == from) {  // only blanks fit: the word after them goes on the next line
    *line_end = from;
    return next;
  }
  *line_end = blank;
  return next;
}

}  // namespace

std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  for (const char byte : text) columns += !Continues(byte);
  return columns;
}

std::string BreakIntoLines(std::string_view text, std::size_t column) {
  std::string out;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t line_end = std::min(text.find('\n', from), text.size());
    const std::string_view line = text.substr(0, line_end);
    while (column + Columns(line.substr(from)) > kLineColumns) {
      const std::size_t room = column < kLineColumns ? kLineColumns - column : 0;
      std::size_t end = from;
      const std::size_t next = room == 0 ? from : BreakAt(line, from, room, &end);
      out.append(line.substr(from, end - from));
      out += '\n';
      out.append(kFurtherIndent, ' ');
      column = kFurtherIndent;
      from = next;
    }
    out.append(line.substr(from));
    if (line_end == text.size()) break;
    out += '\n';
    column = 0;
    from = line_end + 1;
  }
  return out;
}

std::string FitOnOneLine(std::string_view text, std::size_t columns) {
  if (columns == 0 || Columns(text) <= columns) return std::string(text);
  std::size_t end = 0;
  BreakAt(text, 0, columns, &end);
  return std::string(text.substr(0, end));
}

}  // namespace zentharo
