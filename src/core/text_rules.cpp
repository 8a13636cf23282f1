#include "core/text_rules.h"

#include <climits>

namespace zentharo {

std::string TwoDigitText(int number) {
  std::string text = "00" + std::to_string(number);
  return text.substr(text.size() - 2);
}

LeadingReading ReadLeadingNumber(std::string_view text) {
  std::size_t i = 0;
  auto skip_blanks = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };

  skip_blanks();
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  // Whole part, saturated well inside int so that rounding below stays safe.
  constexpr long long kLimit = INT_MAX / 2;
  LeadingReading reading;
  long long whole = 0;
  bool fraction = false;  // a non-zero digit after the decimal point
  bool point = false;
  for (;;) {
    skip_blanks();
    if (i >= text.size()) break;
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      reading.has_digit = true;
      if (point) {
        fraction = fraction || c != '0';
      } else if (whole < kLimit) {
        whole = whole * 10 + (c - '0');
      }
      ++i;
    } else if (c == '.' && !point) {
      point = true;
      ++i;
    } else {
      break;
    }
  }

  if (whole > kLimit) whole = kLimit;
  if (negative) whole = fraction ? -whole - 1 : -whole;
  reading.whole = static_cast<int>(whole);
  return reading;
}

int LeadingNumber(std::string_view text) { return ReadLeadingNumber(text).whole; }

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace zentharo
