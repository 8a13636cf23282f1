#include "core/interrupts.h"

#include <signal.h>

#include <csignal>
#include <cstddef>
#include <iterator>

namespace zentharo {
namespace {

volatile std::sig_atomic_t first_signal = 0;

extern "C" void KeepSignal(int signal_number) {
  if (first_signal == 0) first_signal = signal_number;
}

constexpr int kHeldSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};

class ProcessSignals final : public Interrupts {
 public:
  void Hold() override {
    if (held_) return;
    held_ = true;
    first_signal = 0;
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
