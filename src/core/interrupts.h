// Holding back Ctrl-C and termination signals while week files are written.
#pragma once

namespace zentharo {

class Interrupts {
 public:
  virtual ~Interrupts() = default;
  // From now on SIGINT, SIGQUIT, SIGTERM and SIGHUP no longer end the
  // process but are kept for Pending, and a closed output pipe no longer
  // ends it either. A signal that the process was started to ignore stays
  // ignored.
  virtual void Hold() = 0;
  // Gives the signals back what they did before Hold.
  virtual void Release() = 0;
  // The first signal kept since Hold, or 0 when none came.
  virtual int Pending() = 0;
  // How many signals were kept since Hold, the first and every later one.
  virtual int Count() = 0;
};

// Holds the signals of `interrupts` for as long as it lives.
class HeldSignals {
 public:
  explicit HeldSignals(Interrupts& interrupts) : interrupts_(interrupts) { interrupts_.Hold(); }
  ~HeldSignals() { interrupts_.Release(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  // The first signal that came since, or 0.
  int Pending() { return interrupts_.Pending(); }
  // How many signals came since.
  int Count() { return interrupts_.Count(); }

 private:
  Interrupts& interrupts_;
};

// The process's own signals.
Interrupts& ProcessInterrupts();

}  // namespace zentharo
