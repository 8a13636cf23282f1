#include "core/interrupts.h"

#include <signal.h>

#include <csignal>
#include <cstddef>
#include <iterator>

namespace zentharo {
namespace {

volatile std::sig_atomic_t first_signal = 0;
volatile std::sig_atomic_t signal_count = 0;

extern "C" void KeepSignal(int signal_number) {
  if (first_signal == 0) first_signal = signal_number;
  // Each handler runs with its own signal blocked, and the signals held
  // are few enough to be told one by one: a rare lost count only delays
  // an answer.
  signal_count = signal_count + 1;
}

constexpr int kHeldSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};

class ProcessSignals final : public Interrupts {
 public:
  void Hold() override {
    if (held_) return;
    held_ = true;
    first_signal = 0;
    signal_count = 0;
    for (std::size_t i = 0; i < std::size(kHeldSignals); ++i) {
      const int signal_number = kHeldSignals[i];
      sigaction(signal_number, nullptr, &before_[i]);
      if (before_[i].sa_handler == SIG_IGN) continue;
      struct sigaction action = {};
      // A closed output pipe is ignored: the write then fails and is reported.
      action.sa_handler = signal_number == SIGPIPE ? SIG_IGN : KeepSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      sigaction(signal_number, &action, nullptr);
    }
  }

  void Release() override {
    if (!held_) return;
    held_ = false;
    for (std::size_t i = 0; i < std::size(kHeldSignals); ++i) {
      sigaction(kHeldSignals[i], &before_[i], nullptr);
    }
  }

  int Pending() override { return first_signal; }
  int Count() override { return signal_count; }

 private:
  bool held_ = false;
  struct sigaction before_[std::size(kHeldSignals)] = {};
};

}  // namespace

Interrupts& ProcessInterrupts() {
  static ProcessSignals interrupts;
  return interrupts;
}

}  // namespace zentharo
