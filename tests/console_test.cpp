#include <gtest/gtest.h>

#include <sstream>

#include "dialogue/console_dialogue.h"

namespace zentharo {
namespace {

struct Answer {
  std::string reply;
  std::string shown;  // everything the console wrote
  std::string rest;   // the input left unread
};

Answer Asked(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  Console console(in, out, false);
  Answer answer;
  answer.reply = console.AskLine("Q: ");
  answer.shown = out.str();
  answer.rest = std::string(std::istreambuf_iterator<char>(in), {});
  return answer;
}

// The prompt's line is ended by the console only when the input ends
// before a line end does.
TEST(Console, AskLineGivesTheLineWithoutLineEndAndBlanks) {
  const struct {
    std::string input, reply, shown;
  } cases[] = {
      {"y\n", "y", "Q: "},         {"y\r\n", "y", "Q: "},  {" y \n", "y", "Q: "},
      {"\tY\t\r\n", "Y", "Q: "},   {"\n", "", "Q: "},      {"", "", "Q: \n"},
      {"y", "y", "Q: \n"},         {"   \n", "", "Q: "},   {"yes\n", "yes", "Q: "},
      {"a b\n", "a b", "Q: "},     {"x\ny\n", "x", "Q: "}, {"C,M\n", "C,M", "Q: "},
      {"\"W\"\n", "\"W\"", "Q: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const Answer answer = Asked(c.input);
    EXPECT_EQ(answer.reply, c.reply);
    EXPECT_EQ(answer.shown, c.shown);
  }
}

TEST(Console, AskLineReadsOneLineAtATime) {
  std::istringstream in("y\n m \nY");
  std::ostringstream out;
  Console console(in, out, false);
  EXPECT_EQ(console.AskLine("1: "), "y");
  EXPECT_EQ(console.AskLine("2: "), "m");
  EXPECT_EQ(console.AskLine("3: "), "Y");
  EXPECT_EQ(console.AskLine("4: "), "");
  EXPECT_EQ(out.str(), "1: 2: 3: \n4: \n");
}

TEST(Console, AnOverlongLineIsNoAnswerAndIsNotReadToItsEnd) {
  // A 4096-byte reply is still read whole.
  EXPECT_EQ(Asked(std::string(4095, ' ') + "y\n").reply, "y");

  const Answer answer = Asked(std::string(4096, ' ') + "y" + std::string(100, 'z') + "\n");
  EXPECT_NE(answer.reply, "y");
  EXPECT_GT(answer.reply.size(), 1u);
  EXPECT_EQ(answer.shown, "Q: ");
  EXPECT_EQ(answer.rest, std::string(100, 'z') + "\n");
}

// Endless input with no line end, like /dev/zero.
class EndlessZeros : public std::streambuf {
 public:
  std::size_t taken = 0;

 protected:
  int_type underflow() override { return 0; }
  int_type uflow() override {
    ++taken;
    return 0;
  }
};

TEST(Console, EndlessInputEndsTheReplyAtOnce) {
  EndlessZeros zeros;
  std::istream in(&zeros);
  std::ostringstream out;
  Console console(in, out, false);
  const std::string reply = console.AskLine("Q: ");
  EXPECT_FALSE(IsYes(reply));
  EXPECT_EQ(zeros.taken, kMaxReplyLength + 1);
}

TEST(Console, ShowOperationsWriteExactlyTheirText) {
  std::istringstream in;
  std::ostringstream out;
  Console console(in, out, false);
  console.ClearScreen();
  console.ShowLine("");
  console.ShowText("Week #");
  console.ShowNumber(1);
  console.ShowLine(" changed");
  console.ShowText("Week #");
  console.ShowNumber(17);
  console.ShowLine(" changed");
  console.ShowNumber(-3);
  console.ShowNumber(0);
  console.Bell();
  EXPECT_EQ(out.str(), "\nWeek # 1  changed\nWeek # 17  changed\n-3  0 \a");
}

TEST(Console, ClearScreenWritesTheClearSequenceOnlyWhenAsked) {
  std::istringstream in;
  std::ostringstream out;
  Console console(in, out, true);
  console.ClearScreen();
  EXPECT_EQ(out.str(), "\x1b[H\x1b[2J");
}

}  // namespace
}  // namespace zentharo
