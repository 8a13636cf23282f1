/*
 * Records the first SIGINT, SIGTERM or SIGHUP after Hold instead of letting it end the process, so
 * that the caller can ask Pending at a point where stopping leaves its work whole.
 */
#include "dialogue/interrupts.h"

#include <signal.h>

#include <csignal>
#include <initializer_list>

namespace zentharo {
namespace {

volatile std::sig_atomic_t first_signal = 0;

extern "C" void KeepSignal(int signal_number) {
  // A second signal does not replace the first, so Pending's answer never changes once it is
  // nonzero.
  if (first_signal == 0) first_signal = signal_number;
}

class ProcessSignals final : public Interrupts {
 public:
  void Hold() override {
    struct sigaction action = {};
    action.sa_handler = KeepSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      sigaction(signal_number, &action, nullptr);
    }
    // With SIGPIPE ignored, a write to a closed pipe fails with an error instead of ending the
    // process.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
  }

  int Pending() override { return first_signal; }
};

}  // namespace

Interrupts& ProcessInterrupts() {
  static ProcessSignals interrupts;
  return interrupts;
}

}  // namespace zentharo
