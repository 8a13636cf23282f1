// How the console breaks its lines.
#include "dialogue/line_breaking.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zentharo {
namespace {

// Every line of standard output and standard error fits in 79 columns: a
// longer one is broken at a blank, and each further line is indented by six.
TEST(LineBreaking, BreakIntoLinesKeepsEveryLineWithin79Columns) {
  const std::string x79(79, 'x'), indent(6, ' ');
  // One character of two bytes in UTF-8, so e79 below is 158 bytes long yet fills just 79 columns.
  const std::string e_acute = "\xc3\xa9";
  std::string e79;
  for (int i = 0; i < 79; ++i) e79 += e_acute;
  const struct {
    const char* label;
    std::string text;
    // Columns already taken on the line before the text starts. With 70 taken, "changed" brings
    // the line to 77 and " since" would bring it to 83, so the break falls between them.
    std::size_t column;
    // The exact result, breaks and indents included. The indent counts towards the width, so a
    // further line has 79 - 6 = 73 columns left for text: the word of 100 letters comes out as 73
    // and then 27.
    std::string lines;
  } cases[] = {
      {"short", "Week # 1  changed", 0, "Week # 1  changed"},
      {"empty", "", 0, ""},
      {"79 exactly", x79, 0, x79},
      {"80 without a blank", x79 + "y", 0, x79 + "\n" + indent + "y"},
      {"a blank just after the 79th", x79 + " next", 0, x79 + "\n" + indent + "next"},
      {"at the last blank that fits",
       "Note: 2744 times moved to the evening before; mend their dates where the records "
       "carry one (records 12, 57, 203, 300, 301 and 2739 more; zentharo --status lists them "
       "all).",
       0,
       "Note: 2744 times moved to the evening before; mend their dates where the\n" + indent +
           "records carry one (records 12, 57, 203, 300, 301 and 2739 more;\n" + indent +
           "zentharo --status lists them all)."},
      // Only where nothing else fits does an option start a line.
      {"an option stays with its command",
       std::string(70, 'x') + " zentharo --undo", 0,
       std::string(70, 'x') + "\n" + indent + "zentharo --undo"},
      {"an option alone after a word too long", std::string(76, 'x') + " --undo", 0,
       std::string(76, 'x') + "\n" + indent + "--undo"},
      {"a record number is never split",
       "Note: 7 records changed since the conversion are left as they are (records 10, 11, 12, "
       "13, 14 and 2 more; zentharo --status lists them all).",
       0,
       "Note: 7 records changed since the conversion are left as they are (records 10,\n" +
           indent + "11, 12, 13, 14 and 2 more; zentharo --status lists them all)."},
      {"blanks at the break are dropped", std::string(75, 'a') + "  bb    cc", 0,
       std::string(75, 'a') + "  bb\n" + indent + "cc"},
      {"after text already on the line", "changed since", 70, "changed\n" + indent + "since"},
      {"a line already full", "word", 79, "\n" + indent + "word"},
      {"a word longer than a line, over three lines", "Note: " + std::string(100, 'x'), 0,
       "Note:\n" + indent + std::string(73, 'x') + "\n" + indent + std::string(27, 'x')},
      {"UTF-8 counts by character and is not split", e79 + e_acute, 0,
       e79 + "\n" + indent + e_acute},
      {"line ends start the count afresh", x79 + "y\nshort\n" + x79, 0,
       x79 + "\n" + indent + "y\nshort\n" + x79},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string lines = BreakIntoLines(c.text, c.column);
    EXPECT_EQ(lines, c.lines);
    // The pieces that a line end closes are measured again here, apart from the expected strings.
    // The starting column counts for the first piece alone and is set to 0 after it.
    std::size_t start = 0, column = c.column;
    for (std::size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_LE(column + Columns(std::string_view(lines).substr(start, end - start)), kLineColumns);
      column = 0;
    }
  }
}

// The progress line never takes more than the terminal's one line.
TEST(LineBreaking, FitOnOneLineCutsAtABlankThatFits) {
  const struct {
    std::string text;
    // 0 sets no limit, as the first row shows. The longer text is 26 columns wide, so 26 keeps it
    // whole and 25 drops the last word together with the blank before it, which leaves 23.
    std::size_t columns;
    // With 12 columns the cut would fall within "1.1", so the text goes back to the word before
    // and loses both blanks after it. With 5 there is no blank to go back to, and the word itself
    // is cut.
    std::string shown;
  } cases[] = {
      {"PWEEK-05  1.1 GB of 1.8 GB", 0, "PWEEK-05  1.1 GB of 1.8 GB"},
      {"PWEEK-05  1.1 GB of 1.8 GB", 199, "PWEEK-05  1.1 GB of 1.8 GB"},
      {"PWEEK-05  1.1 GB of 1.8 GB", 26, "PWEEK-05  1.1 GB of 1.8 GB"},
      {"PWEEK-05  1.1 GB of 1.8 GB", 25, "PWEEK-05  1.1 GB of 1.8"},
      {"PWEEK-05  1.1 GB", 12, "PWEEK-05"},
      {"PWEEK-05  1.1 GB", 5, "PWEEK"},
      {"PWEEK-05  1.1 GB", 1, "P"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    EXPECT_EQ(FitOnOneLine(c.text, c.columns), c.shown);
  }
}

}  // namespace
}  // namespace zentharo
