// Stream buffers for the console's tests that fail as a real standard
// input or output can: a full disk, a closed pipe, a read error.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "dialogue/standard_streams.h"

namespace zentharo::testing {

// Takes the first `limit` bytes written to it, then fails every write with
// `error`, as a disk that fills up or a pipe whose reader goes away.
class FailingOutput final : public FaultKeepingBuffer {
 public:
  FailingOutput(std::size_t limit, Error error) : limit_(limit), error_(error) {}
  const std::string& taken() const { return taken_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (taken_.size() >= limit_) {
      Keep(error_);
      return traits_type::eof();
    }
    taken_.push_back(traits_type::to_char_type(c));
    return c;
  }

 private:
  std::size_t limit_;
  Error error_;
  std::string taken_;
};

// Input given in steps, as a terminal gives it: each step is some text, the
// end of the input (after which a terminal can give more, as after Ctrl-D),
// or a failed read with an error code.
class ScriptedInput final : public FaultKeepingBuffer {
 public:
  struct Step {
    std::string text;  // with `error` 0 and no text: the end of the input
    Error error = 0;
  };
  explicit ScriptedInput(std::deque<Step> steps) : steps_(std::move(steps)) {}

  // The text of the steps not read yet.
  std::string unread() const {
    std::string text(gptr(), egptr());
    for (const Step& step : steps_) text += step.text;
    return text;
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (steps_.empty()) return traits_type::eof();
    current_ = steps_.front().text;
    const Error error = steps_.front().error;
    steps_.pop_front();
    if (error != 0) Keep(error);
    if (current_.empty()) return traits_type::eof();
    setg(current_.data(), current_.data(), current_.data() + current_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::deque<Step> steps_;
  std::string current_;
};

}  // namespace zentharo::testing
