// Signals that a test sends at chosen moments, through the Interrupts seam.
#pragma once

#include <gtest/gtest.h>

#include "core/interrupts.h"

namespace zentharo::testing {

class ScriptedInterrupts final : public Interrupts {
 public:
  void Hold() override { held_ = true; }
  void Release() override { held_ = false; }
  int Pending() override {
    EXPECT_TRUE(held_) << "signals are looked at only while they are held";
    return pending_;
  }
  int Count() override {
    EXPECT_TRUE(held_) << "signals are looked at only while they are held";
    return count_;
  }

  // A signal arrives now. One that is not held would have ended the process.
  void Raise(int signal_number) {
    EXPECT_TRUE(held_) << "signal " << signal_number << " came while it was not held";
    if (pending_ == 0) pending_ = signal_number;
    ++count_;
  }

 private:
  bool held_ = false;
  int pending_ = 0;
  int count_ = 0;
};

}  // namespace zentharo::testing
