// Console events in place of signals. Windows calls the handler on a
// thread of its own, so no other thread is ever interrupted: a held event
// is only noted, for the run to see between weeks, and the exit status of
// a stop is 128 + the number of the signal that Linux would have sent.
#include <windows.h>

#include <atomic>

#include "core/interrupts.h"

namespace zentharo {
namespace {

constexpr int kHangUp = 1;     // the console window was closed, or the user logs off
constexpr int kInterrupt = 2;  // Ctrl-C
constexpr int kQuit = 3;       // Ctrl-Break

std::atomic<bool> held{false};
std::atomic<int> first_event{0};
std::atomic<int> event_count{0};

int SignalOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return kInterrupt;
    case CTRL_BREAK_EVENT:
      return kQuit;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return kHangUp;
    default:
      return 0;
  }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const int signal_number = SignalOf(event);
  if (signal_number == 0) return FALSE;
  if (!held.load()) {
    // Nothing is in hand: the run ends at once, as a signal ends it on Linux.
    ::ExitProcess(static_cast<UINT>(128 + signal_number));
  }
  int none = 0;
  first_event.compare_exchange_strong(none, signal_number);
  ++event_count;
  if (signal_number == kHangUp) {
    // Windows ends the process as soon as this handler returns from a
    // close, and about five seconds later in any case. Waiting here gives
    // the week in hand that time to be finished; if it is not, the journal
    // tells the next run what to finish or undo.
    ::Sleep(INFINITE);
  }
  return TRUE;
}

class ConsoleEvents final : public Interrupts {
 public:
  // A process started with Ctrl-C ignored (as a new process group is) is
  // never called for it, so an ignored Ctrl-C stays ignored.
  ConsoleEvents() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

  void Hold() override {
    if (held.load()) return;
    first_event.store(0);
    event_count.store(0);
    held.store(true);
  }

  void Release() override { held.store(false); }

  int Pending() override { return first_event.load(); }
  int Count() override { return event_count.load(); }
};

}  // namespace

Interrupts& ProcessInterrupts() {
  static ConsoleEvents interrupts;
  return interrupts;
}

}  // namespace zentharo
