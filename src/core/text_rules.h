// Text rules shared by the dialogue, the week file names and the time field.
// All text is single-byte; nothing is converted between character sets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zentharo {

// The number as exactly two characters: its decimal digits, with a minus
// sign in front when negative, padded on the left with '0' and cut to the
// last two characters. 5 gives "05", -3 gives "-3", -12 gives "12",
// 100 gives "00".
std::string TwoDigitText(int number);

// The decimal number that `text` starts with. Blanks are skipped wherever
// they stand; an optional sign, digits, and an optional decimal point with
// more digits may follow. Reading stops at the first character that cannot
// continue the number.
struct LeadingReading {
  bool has_digit = false;  // false when no digit came before reading stopped
  int whole = 0;           // the value rounded down to a whole number; 0 without a digit
};
LeadingReading ReadLeadingNumber(std::string_view text);

// ReadLeadingNumber(text).whole: "13" gives 13, " 9" gives 9, "9:" gives 9,
// "AB" and "  " give 0, "-1" gives -1.
int LeadingNumber(std::string_view text);

// Letters a to z become A to Z; every other byte is unchanged.
std::string UpperCase(std::string_view text);

// The most characters a line of the program's standard output holds, so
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
