/*
 * Draws the progress line of the week being walked and answers held signals while that week is
 * still being written. Begin starts the clock; the calls to Walked then decide, by the time since
 * Begin and since the last update, whether to draw. They go through AnswerSignal first, since a
 * signal in the last week is answered away from a terminal too.
 */
#include "dialogue/week_progress.h"

#include <cstdio>

#include "core/text_rules.h"
#include "dialogue/line_breaking.h"

#include "core/week_files.h"

namespace zentharo {

std::string ByteCount(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " B";
  static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1000;
  int unit = 0;
  while (value >= 1000 && unit < 5) {
    value /= 1000;
    ++unit;
  }
  // 999.7 kB would read "1000 kB": it is 1.0 MB.
  if (value >= 999.5 && unit < 5) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  // The format changes at 9.95 because 9.96 with one decimal would read 10.0; it reads 10.
  std::snprintf(text, sizeof text, value < 9.95 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
  return text;
}

void WeekProgress::Begin(int week) {
  week_ = week;
  began_ = console_.Now();
  showing_ = false;
}

void WeekProgress::Walked(std::uint64_t done, std::uint64_t size) {
  AnswerSignal(week_);
  if (!console_.at_terminal()) return;
  const std::int64_t now = console_.Now();
  if (now - began_ <= kQuietNs) return;
  if (showing_ && now - shown_ < kEveryNs) return;
  const std::string walked = WeekFileName(week_) + "  " + ByteCount(done);
  const std::string whole = walked + " of " + ByteCount(size);
  const std::size_t width = console_.Width();
  // A width of 0 gets the whole line; otherwise one column must stay free.
  console_.ShowProgress(width == 0 || Columns(whole) < width ? whole : walked);
  shown_ = now;
  showing_ = true;
}

void WeekProgress::AnswerSignal(int week) {
  // Both weeks start at 0, which must not match as the last one.
  const bool last = week != 0 && week == last_week_;
  if (!console_.at_terminal() && !last) return;
  const int count = signals_.Count();
  if (count <= answered_ || signals_.Pending() == 0) return;
  console_.Flush();
  if (!last) {
    errors_ << "zentharo: " << (answered_ > 0 ? "still stopping" : "stopping") << " once "
            << WeekFileName(week) << " is on disk...\n";
  } else if (answered_ == 0) {
    errors_ << "zentharo: interrupted, but " << WeekFileName(week)
            << " is the last week file to write: nothing is left to stop; the run ends once it "
               "is on disk...\n";
  } else {
    errors_ << "zentharo: still ending once " << WeekFileName(week) << " is on disk...\n";
  }
  // Signals that came together since the last call share one answer.
  answered_ = count;
  errors_.flush();
}

}  // namespace zentharo
