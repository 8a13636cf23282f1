// The flush of one written week file on a thread of its own, while the
// next week is written.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <thread>

#include "core/file_system.h"

namespace zentharo {

class FlushAlongside {
 public:
  FlushAlongside() = default;
  ~FlushAlongside();  // waits for a week still submitted
  FlushAlongside(const FlushAlongside&) = delete;
  FlushAlongside& operator=(const FlushAlongside&) = delete;

  // What became of a submitted week.
  struct Landed {
    int week = 0;
    Fault fault;              // the flush failed: the week may be partly on disk
    FileStatus after;         // otherwise the file as it was left on disk
    std::string close_fault;  // a failure to close after the flush, which changes nothing
  };

  // Starts to flush and close week file `week`, written in `file`: on a
  // thread of its own when `alongside` and a thread can be had, otherwise
  // when Wait is called. No week may be submitted while one is.
  void Submit(int week, std::unique_ptr<File> file, bool alongside);
  bool busy() const { return week_ != 0; }
  int week() const { return week_; }
  // Waits for the submitted week and gives what became of it.
  Landed Wait();

 private:
  int week_ = 0;
  std::shared_ptr<std::packaged_task<Landed()>> task_;
  std::future<Landed> landed_;
  std::thread thread_;
};

}  // namespace zentharo
