// An in-memory folder behind the FileSystem interface, which can fail a
// chosen operation on a chosen file with a chosen error.
#pragma once

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "weekfiles/file_system.h"

namespace zentharo::testing {

class FakeFileSystem final : public FileSystem {
 public:
  enum class Op { kOpenRead, kOpenUpdate, kRead, kWrite, kFlush, kClose };

  // Creates the file, or rewrites one that exists, as `>` in a shell
  // would: an open handle then sees the new contents.
  void AddFile(const std::string& name, std::string bytes) {
    std::shared_ptr<Entry>& entry = entries_[name];
    if (entry == nullptr) entry = std::make_shared<Entry>();
    *entry = Entry{FileKind::kRegular, std::move(bytes)};
  }
  void AddDirectory(const std::string& name) {
    entries_[name] = std::make_shared<Entry>(Entry{FileKind::kDirectory, {}});
  }
  void AddFifo(const std::string& name) {
    entries_[name] = std::make_shared<Entry>(Entry{FileKind::kOther, {}});
  }
  // A symbolic link that leads nowhere: it does not open.
  void AddDanglingLink(const std::string& name) {
    entries_[name] = std::make_shared<Entry>(Entry{FileKind::kSymbolicLink, {}});
  }
  bool Has(const std::string& name) const { return entries_.count(name) != 0; }
  const std::string& Contents(const std::string& name) const { return entries_.at(name)->bytes; }

  // The `nth` call (counted from 1) of `op` on `name` fails with `error`.
  void FailOn(Op op, const std::string& name, Error error, int nth = 1) {
    faults_[{op, name}] = Fault{nth, error};
  }
  // Runs `action` just before the `nth` call of `op` on `name`, as another
  // program working on the folder at that moment would.
  void BeforeCall(Op op, const std::string& name, int nth, std::function<void()> action) {
    actions_[{op, name}] = Action{nth, std::move(action)};
  }
  // Every read and write moves at most `bytes` bytes, as a pipe or a
  // signal can make a real one do.
  void LimitTransfers(std::size_t bytes) { transfer_limit_ = bytes; }

  int open_files() const { return open_files_; }
  int update_opens() const { return update_opens_; }

  Error Open(const std::string& name, Access access, std::unique_ptr<File>* file) override {
    const Op op = access == Access::kRead ? Op::kOpenRead : Op::kOpenUpdate;
    if (const Error error = Injected(op, name)) return error;
    const auto found = entries_.find(name);
    if (found == entries_.end() || found->second->kind == FileKind::kSymbolicLink) return ENOENT;
    if (access == Access::kUpdate) {
      if (found->second->kind == FileKind::kDirectory) return EISDIR;
      ++update_opens_;
    }
    ++open_files_;
    *file = std::make_unique<FakeFile>(this, name, found->second);
    return 0;
  }

  Error EntryKind(const std::string& name, FileKind* kind) override {
    const auto found = entries_.find(name);
    if (found == entries_.end()) return ENOENT;
    *kind = found->second->kind;
    return 0;
  }

 private:
  struct Entry {
    FileKind kind;
    std::string bytes;
  };
  struct Fault {
    int calls_left;
    Error error;
  };
  struct Action {
    int calls_left;
    std::function<void()> run;
  };

  class FakeFile final : public File {
   public:
    FakeFile(FakeFileSystem* owner, std::string name, std::shared_ptr<Entry> entry)
        : owner_(owner), name_(std::move(name)), entry_(std::move(entry)) {}
    ~FakeFile() override {
      if (open_) --owner_->open_files_;
    }

    Error Kind(FileKind* kind) override {
      *kind = entry_->kind;
      return 0;
    }
    Error Size(std::uint64_t* size) override {
      *size = entry_->bytes.size();
      return 0;
    }
    Error ReadAt(std::uint64_t offset, char* buffer, std::size_t length,
                 std::size_t* done) override {
      if (const Error error = owner_->Injected(Op::kRead, name_)) return error;
      const std::string& bytes = entry_->bytes;
      *done = offset >= bytes.size()
                  ? 0
                  : Limited(std::min<std::size_t>(length, bytes.size() - offset));
      std::memcpy(buffer, bytes.data() + offset, *done);
      return 0;
    }
    Error WriteAt(std::uint64_t offset, const char* buffer, std::size_t length,
                  std::size_t* done) override {
      if (const Error error = owner_->Injected(Op::kWrite, name_)) return error;
      *done = Limited(length);
      std::string& bytes = entry_->bytes;
      if (bytes.size() < offset + *done) bytes.resize(offset + *done);
      std::memcpy(bytes.data() + offset, buffer, *done);
      return 0;
    }
    Error Flush() override { return owner_->Injected(Op::kFlush, name_); }
    Error Close() override {
      open_ = false;
      --owner_->open_files_;
      return owner_->Injected(Op::kClose, name_);
    }

   private:
    std::size_t Limited(std::size_t length) const {
      return owner_->transfer_limit_ != 0 && length > owner_->transfer_limit_
                 ? owner_->transfer_limit_
                 : length;
    }

    FakeFileSystem* owner_;
    std::string name_;
    std::shared_ptr<Entry> entry_;
    bool open_ = true;
  };

  Error Injected(Op op, const std::string& name) {
    const auto action = actions_.find({op, name});
    if (action != actions_.end() && action->second.calls_left > 0 &&
        --action->second.calls_left == 0) {
      action->second.run();
    }
    const auto found = faults_.find({op, name});
    if (found == faults_.end() || found->second.calls_left == 0) return 0;
    return --found->second.calls_left == 0 ? found->second.error : 0;
  }

  std::map<std::string, std::shared_ptr<Entry>> entries_;
  std::map<std::pair<Op, std::string>, Fault> faults_;
  std::map<std::pair<Op, std::string>, Action> actions_;
  std::size_t transfer_limit_ = 0;
  int open_files_ = 0;
  int update_opens_ = 0;
};

}  // namespace zentharo::testing
