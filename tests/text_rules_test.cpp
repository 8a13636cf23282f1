/*
 * Pins down the small text helpers behind the program's answers and hour fields, each with a table
 * of inputs and exact results. The expectations do not stop a loop, so one run shows every row
 * that fails, named by its trace.
 */
#include "core/text_rules.h"

#include <gtest/gtest.h>

#include "dialogue/console_dialogue.h"

namespace zentharo {
namespace {

TEST(TextRules, IsYesOnlyForASingleY) {
  const struct {
    const char* reply;
    bool yes;
  } cases[] = {{"y", true},    {"Y", true},    {"", false},    {"n", false},  {"N", false},
               {"yes", false}, {"YES", false}, {"Yes", false}, {"Yy", false}, {"YY", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(IsYes(c.reply), c.yes);
  }
}

TEST(TextRules, UpperCaseChangesOnlyAsciiLetters) {
  // These are std::string with an explicit length because the last row holds a zero byte, where a
  // plain C string would end.
  const struct {
    std::string text, upper;
  } cases[] = {{"m", "M"},
               {"Central", "CENTRAL"},
               {"az AZ 09 -:", "AZ AZ 09 -:"},
               {std::string("\xe9\x00z", 3), std::string("\xe9\x00Z", 3)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(UpperCase(c.text), c.upper);
  }
}

TEST(TextRules, TwoDigitTextKeepsTheLastTwoCharacters) {
  // Short numbers are padded, 5 to "05"; longer ones lose their front, so 100 gives "00" and -12
  // loses its sign.
  const struct {
    int number;
    const char* text;
  } cases[] = {{0, "00"},  {1, "01"},  {5, "05"},   {9, "09"},   {10, "10"},
               {12, "12"}, {17, "17"}, {23, "23"},  {99, "99"},  {-1, "-1"},
               {-3, "-3"}, {-9, "-9"}, {-12, "12"}, {100, "00"}, {1234, "34"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(TwoDigitText(c.number), c.text);
  }
}

TEST(TextRules, LeadingNumberReadsTheNumberAtTheStart) {
  // Blanks between characters are skipped, so "1 3" is 13. Fractions round down, -2.5 to -3, and a
  // huge number stops at 1073741823.
  const struct {
    const char* text;
    int number;
    bool has_digit;
  } cases[] = {
      {"13", 13, true},    {"08", 8, true},    {"07", 7, true},
      {" 9", 9, true},     {" 7", 7, true},    {"9 ", 9, true},
      {"9:", 9, true},     {"  ", 0, false},   {"-1", -1, true},
      {"AB", 0, false},    {"TB", 0, false},   {"", 0, false},
      {"+5", 5, true},     {"- 4", -4, true},  {"1 3", 13, true},
      {"9.", 9, true},     {"9.7", 9, true},   {".5", 0, true},
      {"-2.5", -3, true},  {"1.2.3", 1, true}, {"--1", 0, false},
      {"12abc", 12, true}, {"-", 0, false},    {"99999999999999", 1073741823, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    EXPECT_EQ(LeadingNumber(c.text), c.number);
    // has_digit tells a zero that was read, as in ".5", from text without a number, as in "AB".
    EXPECT_EQ(ReadLeadingNumber(c.text).has_digit, c.has_digit);
  }
}

}  // namespace
}  // namespace zentharo
