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

// The buffer that streams on the run's own thread go through when they
// bring none: the walks of the week files, and a saving of hours there. A
// saving on another thread brings its own (NewRecordBuffer), the check of
// a week as saved reads through a buffer of its own, and a walk reads the
// records it looks at past the buffer's end one at a time. It starts on a
// page boundary, where the system copies fastest, and is allocated once
// and never filled with zeros.
char* RecordBuffer() {
  static const std::unique_ptr<char, decltype(&platform::AlignedFree)> buffer(
      static_cast<char*>(platform::AlignedAllocate(kPageSize, kBufferBytes)),
      &platform::AlignedFree);
  return buffer.get();
}

}  // namespace

OwnBuffer NewRecordBuffer(std::size_t records) {
  const std::size_t bytes = (records * RECORD_LENGTH + kPageSize - 1) / kPageSize * kPageSize;
  return OwnBuffer(static_cast<char*>(platform::AlignedAllocate(kPageSize, bytes)),
                   &platform::AlignedFree);
}

Fault StreamRecords(File& file, const std::string& name, std::uint64_t records,
                    std::size_t per_buffer, const RecordVisitor& visit, bool* wrote,
                    const BufferDone& done, char* own_buffer) {
  *wrote = false;
  const std::size_t buffer_records = static_cast<std::size_t>(
      std::min<std::uint64_t>(records, std::min(per_buffer, kRecordsPerBuffer)));
  char* const buffer = own_buffer != nullptr ? own_buffer : RecordBuffer();
  if (buffer == nullptr) return Fault::System(name, Step::kRead, ENOMEM);
  // Written since writeback was last started: from `pending_start` to
  // `pending_end`, buffers left unchanged between them included, whose
  // clean pages the system passes over.
  std::uint64_t pending_start = 0;
  std::uint64_t pending_end = 0;
  const auto start_writeback = [&] {
    if (pending_end > pending_start) file.StartWriteback(pending_start, pending_end - pending_start);
    pending_start = pending_end;
  };
  for (std::uint64_t first = 0; first < records; first += buffer_records) {
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(records - first, buffer_records));
    const std::size_t length = count * RECORD_LENGTH;
    const std::uint64_t offset = first * RECORD_LENGTH;

    bool ended = false;
    if (const Error error = ReadFully(file, offset, buffer, length, &ended)) {
      start_writeback();
      return Fault::System(name, Step::kRead, error);
    }
    if (ended) {
      start_writeback();
      return Fault::Found(name, Step::kRead, Cause::Found::kCutShort);
    }
    // A buffer that did not change is not written back, so that the holes
    // of a sparse file stay holes and unchanged blocks are not rewritten.
    if (visit(first, buffer, count)) {
      *wrote = true;
      if (pending_end == pending_start) pending_start = offset;
      // A write that fails may have written part of the buffer.
      pending_end = offset + length;
      if (const Error error = WriteFully(file, offset, buffer, length)) {
        start_writeback();
        return Fault::System(name, Step::kWrite, error);
      }
      if (pending_end - pending_start >= kWritebackBytes) start_writeback();
    }
    if (done) done(first + count);
  }
  start_writeback();
  return {};
}

}  // namespace zentharo
