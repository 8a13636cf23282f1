// Text rules shared by the dialogue, the week file names and the time field.
// All text is single-byte; nothing is converted between character sets.
#pragma once

#include <array>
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

// The texts `parts` one after the other, as one text ending in '\0', made
// when the program is built: a constant name spelled once stands in the
// longer texts that hold it.
template <std::size_t... kLength>
constexpr auto JoinedText(const char (&... parts)[kLength]) {
  std::array<char, (kLength + ...) - sizeof...(kLength) + 1> text{};
  std::size_t at = 0;
  for (const std::string_view part : {std::string_view(parts, kLength - 1)...}) {
    for (const char c : part) text[at++] = c;
  }
  return text;
}

}  // namespace zentharo
