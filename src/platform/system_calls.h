// Small calls that each system spells its own way, for the program's
// threads, clocks and buffers.
#pragma once

#include <cstddef>
#include <ctime>

#if defined(_WIN32)
#include <malloc.h>
#else
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#endif

namespace zentharo::platform {

// The local calendar time of `when` into *local; false when it has none.
inline bool LocalTime(std::time_t when, std::tm* local) {
#if defined(_WIN32)
  return ::localtime_s(local, &when) == 0;
#else
  return ::localtime_r(&when, local) != nullptr;
#endif
}

// `bytes` of memory starting at a multiple of `alignment` (a power of two
// that `bytes` is a multiple of), or null. Given back with AlignedFree.
inline void* AlignedAllocate(std::size_t alignment, std::size_t bytes) {
#if defined(_WIN32)
  return ::_aligned_malloc(bytes, alignment);
#else
  return std::aligned_alloc(alignment, bytes);
#endif
}

inline void AlignedFree(void* memory) {
#if defined(_WIN32)
  ::_aligned_free(memory);
#else
  std::free(memory);
#endif
}

// For its lifetime, threads started by the calling thread take none of the
// process's signals, which stay for the thread that waits between weeks.
// On Windows a console event comes on a thread of its own and never
// interrupts another, so there is nothing to block.
class NoSignalsOnNewThreads {
 public:
#if defined(_WIN32)
  NoSignalsOnNewThreads() {}
  ~NoSignalsOnNewThreads() {}
#else
  NoSignalsOnNewThreads() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before_);
  }
  ~NoSignalsOnNewThreads() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
#endif
  NoSignalsOnNewThreads(const NoSignalsOnNewThreads&) = delete;
  NoSignalsOnNewThreads& operator=(const NoSignalsOnNewThreads&) = delete;

#if !defined(_WIN32)
 private:
  sigset_t before_;
#endif
};

}  // namespace zentharo::platform
