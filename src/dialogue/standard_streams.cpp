/*
 * Puts the program's own buffers under std::cin, std::cout and std::cerr for the life of a
 * StandardStreams object. Closed descriptors are filled first, then the buffers are installed, and
 * the destructor undoes this in turn. Each buffer keeps the first error code it meets, which
 * StreamFault later fetches through the stream, since the stream's own state bits cannot say why a
 * transfer failed.
 */
#include "dialogue/standard_streams.h"

#include <cerrno>
#include <iostream>

#include "dialogue/line_breaking.h"
#include "platform/standard_descriptors.h"

namespace zentharo {

Error KeptFault(const std::streambuf* buffer) {
  // The cast gives null for any other kind of buffer, and for a null pointer.
  const auto* keeping = dynamic_cast<const FaultKeepingBuffer*>(buffer);
  return keeping != nullptr ? keeping->fault() : 0;
}

Error StreamFault(const std::ios& stream) {
  if (!stream.fail()) return 0;
  const Error kept = KeptFault(stream.rdbuf());
  return kept != 0 ? kept : EIO;
}

DescriptorInput::DescriptorInput(int fd, Error fault) : fd_(fd) {
  Keep(fault);
  // An empty get area, so the first read calls underflow.
  setg(buffer_, buffer_, buffer_);
}

DescriptorInput::int_type DescriptorInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (fault() != 0) return traits_type::eof();
  const long n = platform::ReadDescriptor(fd_, buffer_, sizeof buffer_);
  // Zero is the end of input and keeps no fault; only a negative result has a reason in errno.
  if (n < 0) Keep(errno);
  if (n <= 0) return traits_type::eof();
  setg(buffer_, buffer_, buffer_ + n);
  return traits_type::to_int_type(*gptr());
}

DescriptorOutput::DescriptorOutput(int fd, Error fault) : fd_(fd) {
  Keep(fault);
  setp(buffer_, buffer_ + sizeof buffer_);
}

bool DescriptorOutput::WriteOut() {
  const char* next = pbase();
  auto left = static_cast<std::size_t>(pptr() - pbase());
  // The buffer is emptied before the outcome is known, so bytes that fail to go out are dropped,
  // not tried again at the next flush.
  setp(buffer_, buffer_ + sizeof buffer_);
  if (left == 0) return true;
  if (fault() != 0) return false;
  while (left > 0) {
    const long n = platform::WriteDescriptor(fd_, next, left);
    if (n <= 0) {
      // A write of zero bytes sets no errno and would keep this loop going, so it counts as EIO.
      Keep(n < 0 ? errno : EIO);
      return false;
    }
    next += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  if (!WriteOut()) return traits_type::eof();
  // `c` is the byte that found the buffer full; it goes first into the emptied one.
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorOutput::sync() { return WriteOut() ? 0 : -1; }

bool LineBreakingOutput::PassOn(const std::string& text) {
  if (fault() != 0) return false;
  const auto size = static_cast<std::streamsize>(text.size());
  if (target_->sputn(text.data(), size) != size) {
    const Error kept = KeptFault(target_);
    Keep(kept != 0 ? kept : EIO);
    return false;
  }
  return true;
}

// No put area is ever set, so every byte comes through here and no line end is missed.
LineBreakingOutput::int_type LineBreakingOutput::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (fault() != 0) return traits_type::eof();
  const char byte = traits_type::to_char_type(c);
  if (byte != '\n') {
    line_ += byte;
    return c;
  }
  const std::string broken = BreakIntoLines(line_) + '\n';
  line_.clear();
  return PassOn(broken) ? c : traits_type::eof();
}

// The line begun stays held back, as it cannot be broken before its end is known.
int LineBreakingOutput::sync() {
  if (fault() != 0) return -1;
  return target_->pubsync() == 0 ? 0 : -1;
}

void LineBreakingOutput::Finish() {
  if (!line_.empty()) {
    const std::string broken = BreakIntoLines(line_);
    // Cleared so that a second Finish, from the destructor, does not pass the line on again.
    line_.clear();
    PassOn(broken);
  }
  if (fault() == 0) target_->pubsync();
}

ClosedStandardDescriptors OpenClosedStandardDescriptors() {
  bool closed[3] = {};
  for (int fd = 0; fd < 3; ++fd) {
    if (platform::DescriptorClosed(fd)) {
      closed[fd] = true;
      // Every lower descriptor is open by now.
      platform::OpenNullDeviceAt(fd, fd == platform::kStandardInput);
    }
    // The same bytes on every system: no CR is added before a line end.
    platform::UseBinaryMode(fd);
  }
  return {closed[0], closed[1], closed[2]};
}

// closed_ is declared first, so the descriptors are open before any buffer uses them.
StandardStreams::StandardStreams()
    : closed_(OpenClosedStandardDescriptors()),
      input_(platform::kStandardInput, closed_.input ? EBADF : 0),
      output_(platform::kStandardOutput, closed_.output ? EBADF : 0),
      errors_(std::cerr.rdbuf()),
      former_input_(std::cin.rdbuf(&input_)),
      former_output_(std::cout.rdbuf(&output_)),
      former_errors_(std::cerr.rdbuf(&errors_)) {
  // closed_.errors stays true even when the null device was opened, hence the second probe.
  if (closed_.errors && platform::DescriptorClosed(platform::kStandardError)) {
    std::cerr.setstate(std::ios::badbit);
    std::clog.setstate(std::ios::badbit);
  }
}

// The former buffers go back before the members die, or the streams would point at destroyed ones.
StandardStreams::~StandardStreams() {
  std::cout.flush();
  errors_.Finish();
  std::cerr.rdbuf(former_errors_);
  std::cout.rdbuf(former_output_);
  std::cin.rdbuf(former_input_);
}

}  // namespace zentharo
