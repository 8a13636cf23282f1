#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include "dialogue/console_dialogue.h"
#include "failing_streams.h"

namespace zentharo {
namespace {

using testing::FailingOutput;
using testing::ScriptedInput;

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

// A terminal gives more input after a Ctrl-D; the console reads none of
// it, so that the end of the input at one prompt is the end for all.
TEST(Console, AfterTheEndOfInputNothingMoreIsRead) {
  ScriptedInput input({{"y\n"}, {""}, {"y\n"}});
  std::istream in(&input);
  std::ostringstream out;
  Console console(in, out, false);
  EXPECT_EQ(console.AskLine("1: "), "y");
  EXPECT_EQ(console.AskLine("2: "), "");
  EXPECT_EQ(console.AskLine("3: "), "");
  EXPECT_EQ(out.str(), "1: 2: \n3: \n");
  EXPECT_EQ(input.unread(), "y\n");
  EXPECT_EQ(console.InputFault(), 0);
}

// A read that fails, at once or after part of a line, is no reply: the
// prompt's line is ended, the reason kept, and the console shows and reads
// nothing more.
TEST(Console, AFailedReadIsKeptAndEndsTheDialogue) {
  const struct {
    const char* what;
    std::deque<ScriptedInput::Step> steps;
    Error error;
  } cases[] = {
      {"at once", {{"", EIO}, {"y\n"}}, EIO},
      {"after part of a line", {{"y"}, {"", EBADF}, {"y\n"}}, EBADF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedInput input(c.steps);
    std::istream in(&input);
    std::ostringstream out;
    Console console(in, out, false);
    EXPECT_EQ(console.AskLine("Q: "), "");
    EXPECT_EQ(console.InputFault(), c.error);
    console.ShowLine("Invalid input...");
    console.Bell();
    EXPECT_EQ(console.AskLine("Again: "), "");
    EXPECT_EQ(out.str(), "Q: \n");
    EXPECT_EQ(input.unread(), "y\n");
    EXPECT_EQ(console.OutputFault(), 0);
  }
}

// A prompt that cannot be written out is not answered: the reply stays
// unread. The reason is the one the output keeps, or EIO from an output
// that keeps none.
TEST(Console, APromptThatCannotBeWrittenIsNotAnswered) {
  FailingOutput full(10, ENOSPC);
  struct Unwritable : std::streambuf {
  } unwritable;
  const struct {
    const char* what;
    std::streambuf* output;
    Error error;
  } cases[] = {{"full after 10 bytes", &full, ENOSPC}, {"keeping no reason", &unwritable, EIO}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in("y\n");
    std::ostream out(c.output);
    Console console(in, out, false);
    console.ShowLine("Banner");
    EXPECT_EQ(console.AskLine("OK to proceed? "), "");
    EXPECT_EQ(console.OutputFault(), c.error);
    EXPECT_EQ(in.tellg(), 0) << "the reply was read";
    EXPECT_EQ(console.InputFault(), 0);
  }
  EXPECT_EQ(full.taken(), "Banner\nOK ");
}

}  // namespace
}  // namespace zentharo
