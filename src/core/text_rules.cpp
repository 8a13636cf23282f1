#include "core/text_rules.h"

#include <climits>

namespace zentharo {

std::string TwoDigitText(int number) {
  std::string text = "00" + std::to_string(number);
  return text.substr(text.size() - 2);
}

namespace {

// Whole parts are saturated well inside int so that rounding stays safe.
constexpr long long kLimit = INT_MAX / 2;

void SkipBlanks(std::string_view text, std::size_t* i) {
  while (*i < text.size() && text[*i] == ' ') ++*i;
}

// The digits of `text` from *i on, with at most one decimal point among
// them and blanks anywhere between, up to the first other byte: their
// whole part (saturated at kLimit and beyond), whether any digit came in
// reading->has_digit, and whether a non-zero digit followed the point.
long long ReadDigits(std::string_view text, std::size_t* i, LeadingReading* reading,
                     bool* fraction) {
  long long whole = 0;
  bool point = false;
  for (;;) {
    SkipBlanks(text, i);
    if (*i >= text.size()) break;
    const char c = text[*i];
    if (c >= '0' && c <= '9') {
      reading->has_digit = true;
      if (point) {
        *fraction = *fraction || c != '0';
      } else if (whole < kLimit) {
        whole = whole * 10 + (c - '0');
      }
      ++*i;
    } else if (c == '.' && !point) {
      point = true;
      ++*i;
    } else {
      break;
    }
  }
  return whole;
}

}  // namespace

LeadingReading ReadLeadingNumber(std::string_view text) {
  std::size_t i = 0;
  SkipBlanks(text, &i);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  LeadingReading reading;
  bool fraction = false;  // a non-zero digit after the decimal point
  long long whole = ReadDigits(text, &i, &reading, &fraction);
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
