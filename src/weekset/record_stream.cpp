#include "weekset/record_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/system_calls.h"

namespace zentharo {

namespace {

constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kBufferBytes =
    (kRecordsPerBuffer * RECORD_LENGTH + kPageSize - 1) / kPageSize * kPageSize;

// The one buffer that every week file is streamed through. It starts on a
// page boundary, where the system copies fastest, and is allocated once
// and never filled with zeros.
char* RecordBuffer() {
  static const std::unique_ptr<char, decltype(&platform::AlignedFree)> buffer(
      static_cast<char*>(platform::AlignedAllocate(kPageSize, kBufferBytes)),
      &platform::AlignedFree);
  return buffer.get();
}

}  // namespace

Fault StreamRecords(File& file, const std::string& name, std::uint64_t records,
                    std::size_t per_buffer, const RecordVisitor& visit, bool* wrote,
                    const BufferDone& done) {
  *wrote = false;
  const std::size_t buffer_records = static_cast<std::size_t>(
      std::min<std::uint64_t>(records, std::min(per_buffer, kRecordsPerBuffer)));
  char* const buffer = RecordBuffer();
  if (buffer == nullptr) return Fault::System(name, "cannot read", ENOMEM);
  for (std::uint64_t first = 0; first < records; first += buffer_records) {
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(records - first, buffer_records));
    const std::size_t length = count * RECORD_LENGTH;
    const std::uint64_t offset = first * RECORD_LENGTH;

    bool ended = false;
    if (const Error error = ReadFully(file, offset, buffer, length, &ended)) {
      return Fault::System(name, "cannot read", error);
    }
    if (ended) return {name, "cannot read", "the file became shorter during the conversion"};
    // A buffer that did not change is not written back, so that the holes
    // of a sparse file stay holes and unchanged blocks are not rewritten.
    if (visit(first, buffer, count)) {
      *wrote = true;
      if (const Error error = WriteFully(file, offset, buffer, length)) {
        return Fault::System(name, "cannot write", error);
      }
      file.StartWriteback(offset, length);
    }
    if (done) done(first + count);
  }
  return {};
}

}  // namespace zentharo
