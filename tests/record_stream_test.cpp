// Week files streamed through the buffer: what is written back, and that
// the system is asked to write all of it to disk in long ranges.
#include "weekset/record_stream.h"
#include "dialogue/fault_words.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace zentharo {
namespace {

// A file in memory that keeps, byte by byte, what was written and whether
// writeback was started for it since, and the ranges it was asked for.
class WatchedFile final : public File {
 public:
  explicit WatchedFile(std::string contents)
      : contents_(std::move(contents)), state_(contents_.size(), kClean) {}

  // Writes stop at `offset`: those that reach it write up to it, and the
  // next gives ENOSPC.
  void FailWritesFrom(std::uint64_t offset) { fail_from_ = offset; }

  const std::string& contents() const { return contents_; }
  const std::vector<std::pair<std::uint64_t, std::uint64_t>>& hints() const { return hints_; }
  std::uint64_t WrittenNotHinted() const {
    std::uint64_t n = 0;
    for (const char s : state_) n += s == kWritten;
    return n;
  }

  Error Status(FileStatus* status) override {
    *status = {};
    status->kind = FileKind::kRegular;
    status->size = contents_.size();
    return 0;
  }
  Error ReadAt(std::uint64_t offset, char* buffer, std::size_t length,
               std::size_t* done) override {
    *done = offset >= contents_.size()
                ? 0
                : static_cast<std::size_t>(std::min<std::uint64_t>(length, contents_.size() - offset));
    std::memcpy(buffer, contents_.data() + offset, *done);
    return 0;
  }
  Error WriteAt(std::uint64_t offset, const char* buffer, std::size_t length,
                std::size_t* done) override {
    if (offset >= fail_from_) return ENOSPC;
    *done = static_cast<std::size_t>(std::min<std::uint64_t>(length, fail_from_ - offset));
    EXPECT_LE(offset + *done, contents_.size());
    std::memcpy(contents_.data() + offset, buffer, *done);
    std::fill_n(state_.begin() + static_cast<std::ptrdiff_t>(offset), *done, kWritten);
    return 0;
  }
  void StartWriteback(std::uint64_t offset, std::uint64_t length) override {
    hints_.emplace_back(offset, length);
    EXPECT_LE(offset + length, contents_.size());
    for (std::uint64_t at = offset; at < offset + length && at < state_.size(); ++at) {
      if (state_[at] == kWritten) state_[at] = kHinted;
    }
  }
  Error Flush() override { return 0; }
  Error Close() override { return 0; }

 private:
  static constexpr char kClean = 0, kWritten = 1, kHinted = 2;
  std::string contents_;
  std::vector<char> state_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> hints_;
  std::uint64_t fail_from_ = std::numeric_limits<std::uint64_t>::max();
};

TEST(RecordStreamTest, WhatIsWrittenIsHintedForWritebackInLongRanges) {
  // Files of two and a half writeback ranges, and some bytes: every buffer
  // changed, one in three, none, and every one with the disk full midway.
  const std::uint64_t records = kWritebackBytes * 5 / 2 / RECORD_LENGTH + 3;
  const std::uint64_t no_fault = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* name;
    std::function<bool(std::uint64_t buffer)> changes;
    std::uint64_t fail_from;
  };
  const Case cases[] = {
      {"every buffer", [](std::uint64_t) { return true; }, no_fault},
      {"one buffer in three", [](std::uint64_t b) { return b % 3 == 1; }, no_fault},
      {"no buffer", [](std::uint64_t) { return false; }, no_fault},
      {"every buffer, full midway", [](std::uint64_t) { return true; },
       kWritebackBytes * 3 / 2 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string original(records * RECORD_LENGTH + 20, 'a');
    WatchedFile file(original);
    file.FailWritesFrom(c.fail_from);
    std::string expected = original;
    bool changed_any = false;
    bool wrote = false;
    const Fault fault = StreamRecords(
        file, "PWEEK-05", records, kRecordsPerBuffer,
        [&](std::uint64_t first, char* buffer, std::size_t count) {
          if (!c.changes(first / kRecordsPerBuffer)) return false;
          for (std::size_t i = 0; i < count; ++i) {
            buffer[i * RECORD_LENGTH] = 'b';
            const std::uint64_t at = (first + i) * RECORD_LENGTH;
            if (at < c.fail_from) expected[at] = 'b';
          }
          changed_any = true;
          return true;
        },
        &wrote);
    EXPECT_EQ(bool(fault), c.fail_from != no_fault) << FaultWords(fault);
    if (fault) {
      EXPECT_EQ(fault.file + ": " + FaultWords(fault), "PWEEK-05: cannot write: " + ErrorText(ENOSPC));
    }
    EXPECT_EQ(wrote, changed_any);
    EXPECT_TRUE(file.contents() == expected);
    EXPECT_EQ(file.WrittenNotHinted(), 0u);
    EXPECT_EQ(file.hints().empty(), !changed_any);
    // In file order, never a byte twice, and all but the last range long.
    for (std::size_t i = 0; i < file.hints().size(); ++i) {
      const auto [offset, length] = file.hints()[i];
      EXPECT_GT(length, 0u);
      if (i > 0) {
        EXPECT_GE(offset, file.hints()[i - 1].first + file.hints()[i - 1].second);
      }
      if (i + 1 < file.hints().size()) {
        EXPECT_GE(length, kWritebackBytes) << "range " << i;
      }
    }
  }
}

}  // namespace
}  // namespace zentharo
