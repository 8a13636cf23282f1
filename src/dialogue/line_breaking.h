// How the console breaks its lines: what a line of the program's output
// may hold, and the breaking of a longer one. All text is single-byte or
// UTF-8; nothing is converted between character sets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zentharo {

// The most characters a line of the program's standard output or standard error holds, so
// that it shows whole on a terminal of 80 columns.
inline constexpr std::size_t kLineColumns = 79;
// The blanks in front of each further line of a line that was broken.
inline constexpr std::size_t kFurtherIndent = 6;

// How many columns `text` takes: one a byte, none for a byte that
// continues a UTF-8 character (10xxxxxx), so that a folder's name in
// UTF-8 is counted as a terminal shows it.
std::size_t Columns(std::string_view text);

// `text`, to be written on a line that already holds `column`
// characters, broken where needed so that no line holds more than
// kLineColumns: at the last blank that fits, the blanks there dropped and
// the next line begun with kFurtherIndent blanks. A word that does not fit
// on a line of its own is broken where the line is full, never inside a
// UTF-8 character. Line ends in `text` are kept, and a line after one
// starts at column 0.
std::string BreakIntoLines(std::string_view text, std::size_t column = 0);

// `text` cut to at most `columns` columns, at the last blank that fits
// when there is one (blanks before it dropped), or else where the
// columns end; `text` itself when it fits or when `columns` is 0.
std::string FitOnOneLine(std::string_view text, std::size_t columns);

}  // namespace zentharo
