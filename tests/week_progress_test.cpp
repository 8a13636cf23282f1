#include "dialogue/week_progress.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sstream>

#include "scripted_interrupts.h"

namespace zentharo {
namespace {

constexpr std::int64_t kMs = 1'000'000;

TEST(ByteCount, DecimalUnitsWithOneDecimalBelowTen) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 B"},           {999, "999 B"},          {1000, "1.0 kB"},
               {9949, "9.9 kB"},     {9950, "10 kB"},         {140'000'000, "140 MB"},
               {999'499, "999 kB"},  {999'700, "1.0 MB"},     {1'100'000'000, "1.1 GB"},
               {1'800'000'000, "1.8 GB"}, {12'345'678'901'234, "12 TB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(ByteCount(c.bytes), c.text);
  }
}

// A console at a fake terminal whose clock the test moves.
class WeekProgressTest : public ::testing::Test {
 protected:
  Console& AtTerminal(bool at_terminal) {
    console_.emplace(in_, out_, at_terminal, [this] { return now_; }, [this] { return width_; });
    return *console_;
  }

  std::istringstream in_;
  std::ostringstream out_, err_;
  std::int64_t now_ = 1000 * kMs;
  std::size_t width_ = 80;  // the fake terminal's columns
  std::optional<Console> console_;
  testing::ScriptedInterrupts interrupts_;
};

// Nothing for the first half second; then one line, redrawn in place at
// most every tenth of a second, and erased before whatever comes next.
TEST_F(WeekProgressTest, ALongWeekShowsOneLineKeptCurrentAndErasedBeforeTheNextText) {
  Console& console = AtTerminal(true);
  HeldSignals signals(interrupts_);
  WeekProgress progress(console, err_, signals);
  progress.Begin(5);
  const std::uint64_t size = 1'800'000'000;
  const struct {
    std::int64_t at_ms;  // since the week began
    std::uint64_t done;
    std::string shown;  // what this buffer adds to the screen
  } steps[] = {
      {100, 100'000'000, ""},
      {500, 500'000'000, ""},  // half a second is not more than half a second
      {501, 510'000'000, "\rPWEEK-05  510 MB of 1.8 GB\x1b[K"},
      {550, 600'000'000, ""},  // too soon after the last
      {600, 700'000'000, ""},
      {601, 1'100'000'000, "\rPWEEK-05  1.1 GB of 1.8 GB\x1b[K"},
      {2000, 1'800'000'000, "\rPWEEK-05  1.8 GB of 1.8 GB\x1b[K"},
  };
  std::string screen;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at_ms);
    now_ = 1000 * kMs + step.at_ms * kMs;
    progress.Walked(step.done, size);
    screen += step.shown;
    EXPECT_EQ(out_.str(), screen);
  }
  console.ShowLine("");
  console.ShowLine("Week # 5  changed");
  EXPECT_EQ(out_.str(), screen + "\r\x1b[K\nWeek # 5  changed\n");
  // The next week starts quiet again.
  progress.Begin(6);
  now_ += 400 * kMs;
  progress.Walked(1000, 2000);
  EXPECT_EQ(out_.str(), screen + "\r\x1b[K\nWeek # 5  changed\n");
  EXPECT_EQ(err_.str(), "");
}

// In a pipe or a file, the transcript gets nothing of it, however long
// the week takes, and an interrupt is only told when the run stops.
TEST_F(WeekProgressTest, NothingIsShownOrAnsweredAwayFromATerminal) {
  Console& console = AtTerminal(false);
  HeldSignals signals(interrupts_);
  WeekProgress progress(console, err_, signals);
  progress.Begin(5);
  interrupts_.Raise(SIGINT);
  for (int step = 1; step <= 30; ++step) {
    now_ += 100 * kMs;
    progress.Walked(step * 1000, 30'000);
  }
  progress.AnswerSignal(5);
  console.ShowLine("Week # 5  changed");
  EXPECT_EQ(out_.str(), "Week # 5  changed\n");
  EXPECT_EQ(err_.str(), "");
}

// During the last week, or while it reaches the disk, a signal stops
// nothing: it is answered at once, at a terminal and away from one alike,
// since no stop will tell of it, and so is each later one.
TEST_F(WeekProgressTest, ASignalDuringTheLastWeekIsToldItStopsNothing) {
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "at a terminal" : "in a pipe");
    err_.str("");
    Console& console = AtTerminal(terminal);
    testing::ScriptedInterrupts interrupts;
    HeldSignals signals(interrupts);
    WeekProgress progress(console, err_, signals);
    progress.SetLastWeek(17);
    progress.Begin(17);
    interrupts.Raise(SIGINT);
    progress.Walked(1000, 9000);
    const std::string first =
        "zentharo: interrupted, but PWEEK-17 is the last week file to write: nothing is left to "
        "stop; the run ends once it is on disk...\n";
    EXPECT_EQ(err_.str(), first);
    progress.AnswerSignal(17);
    EXPECT_EQ(err_.str(), first);
    interrupts.Raise(SIGINT);
    progress.AnswerSignal(17);
    EXPECT_EQ(err_.str(), first + "zentharo: still ending once PWEEK-17 is on disk...\n");
  }
}

// The first signal is answered at the next buffer, once, on its own line.
TEST_F(WeekProgressTest, TheFirstSignalIsAnsweredAtOnceAndOnce) {
  Console& console = AtTerminal(true);
  HeldSignals signals(interrupts_);
  WeekProgress progress(console, err_, signals);
  progress.Begin(5);
  now_ += 600 * kMs;
  progress.Walked(1000, 9000);
  ASSERT_EQ(out_.str(), "\rPWEEK-05  1.0 kB of 9.0 kB\x1b[K");
  progress.Walked(2000, 9000);
  EXPECT_EQ(err_.str(), "");
  interrupts_.Raise(SIGINT);
  interrupts_.Raise(SIGTERM);
  progress.Walked(3000, 9000);
  // The progress line is erased before the answer, which is on standard error.
  EXPECT_EQ(out_.str(), "\rPWEEK-05  1.0 kB of 9.0 kB\x1b[K\r\x1b[K");
  EXPECT_EQ(err_.str(), "zentharo: stopping once PWEEK-05 is on disk...\n");
  progress.Walked(4000, 9000);
  progress.AnswerSignal(6);
  EXPECT_EQ(err_.str(), "zentharo: stopping once PWEEK-05 is on disk...\n");
}

// A person who presses Ctrl-C again, thinking the first was lost, is
// answered again, once for each press.
TEST_F(WeekProgressTest, EverySignalAfterTheFirstIsAnsweredToo) {
  Console& console = AtTerminal(true);
  HeldSignals signals(interrupts_);
  WeekProgress progress(console, err_, signals);
  progress.Begin(5);
  interrupts_.Raise(SIGINT);
  progress.Walked(1000, 9000);
  progress.Walked(2000, 9000);
  interrupts_.Raise(SIGINT);
  progress.Walked(3000, 9000);
  progress.Walked(4000, 9000);
  interrupts_.Raise(SIGINT);
  progress.AnswerSignal(5);
  progress.AnswerSignal(5);
  EXPECT_EQ(err_.str(),
            "zentharo: stopping once PWEEK-05 is on disk...\n"
            "zentharo: still stopping once PWEEK-05 is on disk...\n"
            "zentharo: still stopping once PWEEK-05 is on disk...\n");
}

// However narrow the terminal, the progress takes one line of it: a line
// that wrapped would leave a copy of itself on the screen at every redraw.
TEST_F(WeekProgressTest, TheLineNeverTakesMoreThanOneLineOfTheTerminal) {
  const struct {
    std::size_t width;
    std::string shown;
  } cases[] = {
      {200, "PWEEK-05  1.1 GB of 1.8 GB"},
      {27, "PWEEK-05  1.1 GB of 1.8 GB"},
      {26, "PWEEK-05  1.1 GB"},  // the whole would fill the last column
      {20, "PWEEK-05  1.1 GB"},
      {12, "PWEEK-05"},
      {5, "PWEE"},
      {0, "PWEEK-05  1.1 GB of 1.8 GB"},  // not known: shown whole
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    out_.str("");
    width_ = c.width;
    Console& console = AtTerminal(true);
    HeldSignals signals(interrupts_);
    WeekProgress progress(console, err_, signals);
    progress.Begin(5);
    now_ += 600 * kMs;
    progress.Walked(1'100'000'000, 1'800'000'000);
    EXPECT_EQ(out_.str(), "\r" + c.shown + "\x1b[K");
  }
}

}  // namespace
}  // namespace zentharo
