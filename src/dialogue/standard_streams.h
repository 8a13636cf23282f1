// The program's standard input and output: descriptors 0, 1 and 2 made safe
// to use, and stream buffers over them that keep the reason of a failure.
#pragma once

#include <ios>
#include <streambuf>
#include <string>

#include "core/file_system.h"

namespace zentharo {

// A stream buffer that keeps the system's reason for its first failed
// transfer, so that whoever reads or writes through it can say why it
// stopped.
class FaultKeepingBuffer : public std::streambuf {
 public:
  // The error code of the first failed transfer; 0 while none failed.
  Error fault() const { return fault_; }

 protected:
  // Keeps `error` unless an earlier one is kept.
  void Keep(Error error) {
    if (fault_ == 0) fault_ = error;
  }

 private:
  Error fault_ = 0;
};

// The kept reason of `buffer` when it is a FaultKeepingBuffer; 0 otherwise.
Error KeptFault(const std::streambuf* buffer);

// Why `stream` failed: 0 while it has not; otherwise its buffer's kept
// reason, or EIO when the buffer keeps none.
Error StreamFault(const std::ios& stream);

// Reads a file descriptor with read(2), going on after EINTR. A failed read
// gives the end of input and keeps its error code.
class DescriptorInput final : public FaultKeepingBuffer {
 public:
  // With a non-zero `fault` the descriptor is never read and every read
  // fails with that error.
  explicit DescriptorInput(int fd, Error fault = 0);

 protected:
  int_type underflow() override;

 private:
  int fd_;
  char buffer_[4096];
};

// Writes a file descriptor with write(2), going on after short writes and
// EINTR. After a failed write, whatever is written later is dropped and
// fails too; the first error code is kept.
class DescriptorOutput final : public FaultKeepingBuffer {
 public:
  // With a non-zero `fault` the descriptor is never written: the first
  // attempt to write a byte fails with that error. Flushing when nothing
  // was written succeeds.
  explicit DescriptorOutput(int fd, Error fault = 0);

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  // Writes out the buffered bytes and empties the buffer; false once a
  // write has failed.
  bool WriteOut();

  int fd_;
  char buffer_[4096];
};

// Passes what is written on to `target` a line at a time, each line
// broken as BreakIntoLines breaks it, so that no line of it holds more
// than kLineColumns. A line is passed on when its line end is written, or
// at Finish or destruction when it has none. A failed transfer to the
// target fails this write and every later one, and is kept.
class LineBreakingOutput final : public FaultKeepingBuffer {
 public:
  explicit LineBreakingOutput(std::streambuf* target) : target_(target) {}
  ~LineBreakingOutput() override { Finish(); }
  LineBreakingOutput(const LineBreakingOutput&) = delete;
  LineBreakingOutput& operator=(const LineBreakingOutput&) = delete;

  // Passes on the line begun, if any, without a line end, and flushes the
  // target.
  void Finish();

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  // Passes `text` on to the target; false once a transfer has failed.
  bool PassOn(const std::string& text);

  std::streambuf* target_;
  std::string line_;  // the line begun and not yet passed on
};

// Which of descriptors 0, 1 and 2 were closed when the program started.
struct ClosedStandardDescriptors {
  bool input = false;
  bool output = false;
  bool errors = false;
};

// Opens /dev/null (NUL on Windows) on each of descriptors 0, 1 and 2 that
// is closed, so that no file opened later takes its number, and says which
// were closed. A descriptor stays closed only when the null device cannot
// be opened. All three then move bytes untranslated.
ClosedStandardDescriptors OpenClosedStandardDescriptors();

// For the life of the object, std::cin reads descriptor 0 and std::cout
// writes descriptor 1 through buffers that keep the reason of a failure.
// Descriptors that were closed are first opened on /dev/null; a closed
// standard input then fails every read with EBADF, a closed standard output
// every write, and neither touches /dev/null. std::cerr writes through a
// LineBreakingOutput, so that every line of standard error fits 79
// columns, whoever writes it. When descriptor 2 was closed and cannot be
// opened, std::cerr writes nothing. At destruction std::cout and std::cerr
// are flushed and the former buffers are put back.
class StandardStreams {
 public:
  StandardStreams();
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

 private:
  ClosedStandardDescriptors closed_;
  DescriptorInput input_;
  DescriptorOutput output_;
  LineBreakingOutput errors_;
  std::streambuf* former_input_;
  std::streambuf* former_output_;
  std::streambuf* former_errors_;
};

}  // namespace zentharo
