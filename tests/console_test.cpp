#include <gtest/gtest.h>

#include <sstream>

#include "dialogue/console_dialogue.h"

namespace zentharo {
namespace {

std::string Asked(const std::string& input, std::string* rest = nullptr) {
  std::istringstream in(input);
  std::ostringstream out;
  Console console(in, out, false);
  const std::string reply = console.AskLine("Q: ");
  EXPECT_EQ(out.str(), "Q: ");
  if (rest != nullptr) *rest = std::string(std::istreambuf_iterator<char>(in), {});
  return reply;
}

TEST(Console, AskLineGivesTheLineWithoutLineEndAndBlanks) {
  const struct {
    std::string input, reply;
  } cases[] = {
      {"y\n", "y"},    {"y\r\n", "y"},   {" y \n", "y"},       {"\tY\t\r\n", "Y"}, {"\n", ""},
      {"", ""},        {"y", "y"},       {"   \n", ""},        {"yes\n", "yes"},   {"a b\n", "a b"},
      {"x\ny\n", "x"}, {"C,M\n", "C,M"}, {"\"W\"\n", "\"W\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Asked(c.input), c.reply);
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
  EXPECT_EQ(out.str(), "1: 2: 3: 4: ");
}

TEST(Console, AnOverlongLineIsNoAnswerAndIsNotReadToItsEnd) {
  // A 4096-byte reply is still read whole.
  EXPECT_EQ(Asked(std::string(4095, ' ') + "y\n"), "y");

  std::string rest;
  const std::string reply =
      Asked(std::string(4096, ' ') + "y" + std::string(100, 'z') + "\n", &rest);
  EXPECT_NE(reply, "y");
  EXPECT_GT(reply.size(), 1u);
  EXPECT_EQ(rest, std::string(100, 'z') + "\n");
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
