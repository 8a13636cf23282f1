// An in-memory folder behind the FileSystem interface. It can fail a chosen
// operation on a chosen file with a chosen error, and it knows what a power
// cut would keep: for each file what is flushed and what is only written,
// and for the folder which names are flushed.
#pragma once

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/file_system.h"

namespace zentharo::testing {

class FakeFileSystem final : public FileSystem {
  using Guard = std::lock_guard<std::recursive_mutex>;

 public:
  enum class Op {
    kOpenRead, kOpenUpdate, kOpenOwn, kCreate, kStatus, kRead, kWrite, kFlush, kClose,
    kRename, kRemove, kFlushFolder, kProbeCreate,
  };

  // Creates the file, or rewrites one that exists, as `>` in a shell
  // would: an open handle then sees the new contents. It is on disk at once.
  void AddFile(const std::string& name, std::string bytes) {
    const Guard guard(lock_.mutex);
    std::shared_ptr<Entry> entry = Lookup(name);
    if (entry == nullptr) entry = Place(name, FileKind::kRegular);
    entry->bytes = std::move(bytes);
    entry->durable = entry->bytes;
    entry->pending.clear();
    entry->modified = entry->durable_modified = clock_ += kTick;
  }
  // Sets the file's modification time, as `touch -d` does.
  void SetModified(const std::string& name, std::int64_t modified_ns) {
    const Guard guard(lock_.mutex);
    std::shared_ptr<Entry> entry = Resolve(name);
    entry->modified = entry->durable_modified = modified_ns;
  }
  void AddDirectory(const std::string& name) {
    const Guard guard(lock_.mutex);
    Place(name, FileKind::kDirectory);
  }
  void AddFifo(const std::string& name) {
    const Guard guard(lock_.mutex);
    Place(name, FileKind::kOther);
  }
  // A symbolic link called `name` that leads to `target`.
  void AddSymlink(const std::string& name, const std::string& target) {
    const Guard guard(lock_.mutex);
    Place(name, FileKind::kSymbolicLink)->link_target = target;
  }
  // A second name for the file `existing`.
  void AddHardLink(const std::string& name, const std::string& existing) {
    const Guard guard(lock_.mutex);
    names_[name] = durable_names_[name] = names_.at(existing);
  }
  void RemoveName(const std::string& name) {
    const Guard guard(lock_.mutex);
    names_.erase(name);
    durable_names_.erase(name);
  }

  bool Has(const std::string& name) const {
    const Guard guard(lock_.mutex);
    return names_.count(name) != 0;
  }
  const std::string& Contents(const std::string& name) const {
    const Guard guard(lock_.mutex);
    return names_.at(name)->bytes;
  }
  // The status of the file `name` leads to, as Status gives it.
  FileStatus StatusOf(const std::string& name) const {
    const Guard guard(lock_.mutex);
    return Describe(*Resolve(name));
  }
  std::vector<std::string> Names() const {
    const Guard guard(lock_.mutex);
    std::vector<std::string> names;
    for (const auto& [name, entry] : names_) names.push_back(name);
    return names;
  }
  // A symbolic link that leads nowhere: it does not open.
  void AddDanglingLink(const std::string& name) {
    const Guard guard(lock_.mutex);
    AddSymlink(name, "nowhere/at/all");
  }

  // The moments of a run at which a fault or another program's action is
  // aimed: the first call of an operation on a file from then on. They are
  // counted from when the fault or the action is set.
  enum class Moment {
    kFirst,         // at once
    kOnceRead,      // once the file has been read from
    kOnceWritten,   // once the file has been written to
    kOnceFlushed,   // once the file has been flushed
    kJournalNamed,  // once a file has been renamed, as a new journal takes its name
  };

  // The first call of `op` on `name` at `moment` fails with `error`.
  void FailOn(Op op, const std::string& name, Error error, Moment moment = Moment::kFirst) {
    const Guard guard(lock_.mutex);
    faults_[{op, name}] = Fault{moment, sequence_, false, error};
  }
  // Runs `action` just before the first call of `op` on `name` at `moment`,
  // as another program working on the folder then would.
  void BeforeCall(Op op, const std::string& name, Moment moment, std::function<void()> action) {
    const Guard guard(lock_.mutex);
    actions_[{op, name}] = Action{moment, sequence_, false, std::move(action)};
  }
  // Runs `action` just before the call numbered `number` (from 1) of
  // those calls() lists, whatever its operation and file.
  void BeforeCallNumber(std::size_t number, std::function<void()> action) {
    const Guard guard(lock_.mutex);
    numbered_action_ = {number, std::move(action)};
  }
  // Every operation asked for so far, in order, with its file (the folder's
  // operations name "."), faults and crashes included.
  const std::vector<std::pair<Op, std::string>>& calls() const {
    const Guard guard(lock_.mutex);
    return calls_;
  }
  // Every read and write moves at most `bytes` bytes, as a pipe or a
  // signal can make a real one do.
  void LimitTransfers(std::size_t bytes) {
    const Guard guard(lock_.mutex);
    transfer_limit_ = bytes;
  }
  // The folder refuses new files, as a read-only one does: every create,
  // and the probe for one, fails with `error` (0 again allows them).
  void RefuseCreates(Error error) { const Guard guard(lock_.mutex); refuse_creates_ = error; }
  // The absolute path CurrentFolder gives.
  void SetFolder(std::string path) { const Guard guard(lock_.mutex); folder_ = std::move(path); }
  const std::string& folder() const { const Guard guard(lock_.mutex); return folder_; }
  // Another process holds the folder's lock.
  void LockedByAnother(bool locked) {
    const Guard guard(lock_.mutex);
    lock_error_ = locked ? EWOULDBLOCK : 0;
  }
  // The lock cannot be taken: LockFolder gives `error`, such as the open
  // of the lock file refused (FailedIn(SystemCall::kOpen, EACCES)).
  void FailLock(Error error) { const Guard guard(lock_.mutex); lock_error_ = error; }

  int open_files() const { const Guard guard(lock_.mutex); return open_files_; }
  int update_opens() const { const Guard guard(lock_.mutex); return update_opens_; }

  // Operations that change what is on disk or may come to be: creates,
  // writes, flushes, renames and removes.
  int changes() const { const Guard guard(lock_.mutex); return changes_; }
  // After `changes` more of them the machine stops: every later operation
  // fails with EIO and changes nothing.
  void CrashAfter(int changes) { const Guard guard(lock_.mutex); crash_at_ = changes_ + changes; }

  enum class Survivors {
    kNone,        // nothing that was not flushed
    kAll,         // every write and every change of names
    kEveryOther,  // every change of names, and every other unflushed write of each file
    kAllButLast,  // every change of names, and every unflushed write but the last of each file
    kOwnFilesFirst,  // every change of names, the files' latest times and the unflushed
                     // writes of the program's own files (".zentharo-..."), none of the
                     // week files': the system wrote the pages back in its own order
  };
  // The folder as the machine finds it after a power cut at this moment.
  FakeFileSystem AfterCrash(Survivors survivors) const {
    const Guard guard(lock_.mutex);
    FakeFileSystem after;
    after.clock_ = clock_;
    after.next_inode_ = next_inode_;
    std::map<const Entry*, std::shared_ptr<Entry>> made;
    for (const auto& [name, entry] : survivors == Survivors::kNone ? durable_names_ : names_) {
      std::shared_ptr<Entry>& copy = made[entry.get()];
      if (copy == nullptr) {
        copy = std::make_shared<Entry>(*entry);
        copy->bytes = entry->durable;
        const bool own = name.starts_with(".zentharo");
        const bool keeps = survivors != Survivors::kNone &&
                           (survivors != Survivors::kOwnFilesFirst || own);
        copy->modified = survivors == Survivors::kOwnFilesFirst ? entry->modified : entry->durable_modified;
        for (std::size_t i = 0; i < entry->pending.size() && keeps; ++i) {
          if (survivors == Survivors::kEveryOther && i % 2 == 1) continue;
          if (survivors == Survivors::kAllButLast && i + 1 == entry->pending.size()) continue;
          const auto& [offset, data] = entry->pending[i];
          if (copy->bytes.size() < offset + data.size()) copy->bytes.resize(offset + data.size());
          copy->bytes.replace(offset, data.size(), data);
          copy->modified = entry->modified;
        }
        copy->durable = copy->bytes;
        copy->durable_modified = copy->modified;
        copy->pending.clear();
      }
      after.names_[name] = after.durable_names_[name] = copy;
    }
    return after;
  }

  Error Open(const std::string& name, Access access, std::unique_ptr<File>* file) override {
    const Guard guard(lock_.mutex);
    const Op op = access == Access::kRead     ? Op::kOpenRead
                  : access == Access::kUpdate ? Op::kOpenUpdate
                                              : Op::kOpenOwn;
    const bool own = access == Access::kOwn || access == Access::kOwnRead;
    if (const Error error = Injected(op, name)) return error;
    std::shared_ptr<Entry> entry = Lookup(name);
    if (entry != nullptr && !entry->link_target.empty() && own) return ELOOP;
    entry = Resolve(name);
    if (entry == nullptr) return ENOENT;
    if (access != Access::kRead) {
      if (entry->kind == FileKind::kDirectory) return EISDIR;
      if (access != Access::kOwnRead) ++update_opens_;
    }
    *file = std::make_unique<FakeFile>(this, name, entry);
    return 0;
  }

  // Counted as an open for update. A link whose target names another
  // folder gives EXDEV; the file reached is the one held, whatever the
  // name leads to afterwards.
  Error OpenInFolder(const std::string& name, std::unique_ptr<File>* file) override {
    const Guard guard(lock_.mutex);
    if (const Error error = Injected(Op::kOpenUpdate, name)) return error;
    std::shared_ptr<Entry> entry = Lookup(name);
    for (int depth = 0; entry != nullptr && !entry->link_target.empty(); ++depth) {
      if (entry->link_target.find('/') != std::string::npos) return EXDEV;
      if (depth == 8) return ELOOP;
      entry = Lookup(entry->link_target);
    }
    if (entry == nullptr) return ENOENT;
    if (entry->kind == FileKind::kDirectory) return EISDIR;
    ++update_opens_;
    *file = std::make_unique<FakeFile>(this, name, entry);
    return 0;
  }

  Error Create(const std::string& name, std::unique_ptr<File>* file) override {
    const Guard guard(lock_.mutex);
    if (const Error error = Change(Op::kCreate, name)) return error;
    if (Has(name)) return EEXIST;
    if (refuse_creates_ != 0) return refuse_creates_;
    std::shared_ptr<Entry> entry = NewEntry(FileKind::kRegular);
    names_[name] = entry;
    *file = std::make_unique<FakeFile>(this, name, entry);
    return 0;
  }

  Error Status(const std::string& name, FileStatus* status) override {
    const Guard guard(lock_.mutex);
    if (const Error error = Injected(Op::kStatus, name)) return error;
    const std::shared_ptr<Entry> entry = Resolve(name);
    if (entry == nullptr) return ENOENT;
    *status = Describe(*entry);
    return 0;
  }

  Error Rename(const std::string& from, const std::string& to, bool replace) override {
    const Guard guard(lock_.mutex);
    if (const Error error = Change(Op::kRename, from)) return error;
    if (!Has(from)) return ENOENT;
    if (!replace && Has(to)) return EEXIST;
    names_[to] = names_[from];
    names_.erase(from);
    return 0;
  }

  Error Remove(const std::string& name) override {
    const Guard guard(lock_.mutex);
    if (const Error error = Change(Op::kRemove, name)) return error;
    const auto found = names_.find(name);
    if (found == names_.end()) return ENOENT;
    if (found->second->kind == FileKind::kDirectory) return EISDIR;
    names_.erase(found);
    return 0;
  }

  Error FlushFolder() override {
    const Guard guard(lock_.mutex);
    if (const Error error = Change(Op::kFlushFolder, ".")) return error;
    durable_names_ = names_;
    return 0;
  }

  Error LockFolder() override {
    const Guard guard(lock_.mutex);
    if (crashed()) return EIO;
    return lock_error_;
  }
  Error LockFolderShared() override { const Guard guard(lock_.mutex); return LockFolder(); }

  Error EntryKind(const std::string& name, FileKind* kind) override {
    const Guard guard(lock_.mutex);
    const std::shared_ptr<Entry> entry = Lookup(name);
    if (entry == nullptr) return ENOENT;
    *kind = entry->kind;
    return 0;
  }

  Error CurrentFolder(std::string* path) override {
    const Guard guard(lock_.mutex);
    if (crashed()) return EIO;
    *path = folder_;
    return 0;
  }

  // Its calls hold one lock, so that threads may share it; unless told
  // otherwise, the program reads several files at once.
  bool SavesAlongside() const override { return !one_at_a_time_; }
  void ReadOneAtATime(bool one) { one_at_a_time_ = one; }

  // Leaves nothing, so it is no change of the folder.
  Error ProbeCreate() override {
    const Guard guard(lock_.mutex);
    if (const Error error = Injected(Op::kProbeCreate, ".")) return error;
    ++probes_;
    return refuse_creates_;
  }
  int probes() const { const Guard guard(lock_.mutex); return probes_; }

  // A link whose target names another folder ("../x/PWEEK-01") leads out
  // of this one; so does a link to such a link.
  Error InThisFolder(const std::string& name, bool* here) override {
    const Guard guard(lock_.mutex);
    std::shared_ptr<Entry> entry = Lookup(name);
    if (entry == nullptr) return ENOENT;
    *here = true;
    for (int depth = 0; entry != nullptr && !entry->link_target.empty() && depth < 8; ++depth) {
      if (entry->link_target.find('/') != std::string::npos) *here = false;
      entry = Lookup(entry->link_target);
    }
    return 0;
  }

 private:
  struct Entry {
    FileKind kind = FileKind::kRegular;
    std::string link_target;  // not empty for a symbolic link
    std::string bytes;        // as the program reads them
    std::string durable;      // as they are on disk
    std::vector<std::pair<std::size_t, std::string>> pending;  // written since the last flush
    std::int64_t modified = 0;
    std::int64_t durable_modified = 0;
    std::uint64_t inode = 0;
  };
  struct Fault {
    Moment moment;
    long since;  // the operations done before it was set
    bool spent;
    Error error;
  };
  struct Action {
    Moment moment;
    long since;
    bool spent;
    std::function<void()> run;
  };

  class FakeFile final : public File {
   public:
    FakeFile(FakeFileSystem* owner, std::string name, std::shared_ptr<Entry> entry)
        : owner_(owner), name_(std::move(name)), entry_(std::move(entry)) {
      ++owner_->open_files_;
    }
    ~FakeFile() override {
      const Guard guard(owner_->lock_.mutex);
      if (open_) --owner_->open_files_;
    }

    Error Status(FileStatus* status) override {
      const Guard guard(owner_->lock_.mutex);
      if (owner_->crashed()) return EIO;
      *status = Describe(*entry_);
      return 0;
    }
    Error ReadAt(std::uint64_t offset, char* buffer, std::size_t length,
                 std::size_t* done) override {
      const Guard guard(owner_->lock_.mutex);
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
      const Guard guard(owner_->lock_.mutex);
      if (const Error error = owner_->Change(Op::kWrite, name_)) return error;
      *done = Limited(length);
      std::string& bytes = entry_->bytes;
      if (bytes.size() < offset + *done) bytes.resize(offset + *done);
      std::memcpy(bytes.data() + offset, buffer, *done);
      entry_->pending.emplace_back(offset, std::string(buffer, *done));
      entry_->modified = owner_->clock_ += kTick;
      return 0;
    }
    Error Flush() override {
      const Guard guard(owner_->lock_.mutex);
      if (const Error error = owner_->Change(Op::kFlush, name_)) return error;
      entry_->durable = entry_->bytes;
      entry_->durable_modified = entry_->modified;
      entry_->pending.clear();
      return 0;
    }
    Error Close() override {
      const Guard guard(owner_->lock_.mutex);
      open_ = false;
      --owner_->open_files_;
      return owner_->crashed() ? 0 : owner_->Injected(Op::kClose, name_);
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

  static FileStatus Describe(const Entry& entry) {
    FileStatus status;
    status.kind = entry.kind;
    status.size = entry.bytes.size();
    status.modified_ns = entry.modified;
    status.device = 1;
    status.inode = entry.inode;
    return status;
  }

  std::shared_ptr<Entry> NewEntry(FileKind kind) {
    auto entry = std::make_shared<Entry>();
    entry->kind = kind;
    entry->inode = ++next_inode_;
    entry->modified = entry->durable_modified = clock_ += kTick;
    return entry;
  }
  std::shared_ptr<Entry> Place(const std::string& name, FileKind kind) {
    return names_[name] = durable_names_[name] = NewEntry(kind);
  }
  std::shared_ptr<Entry> Lookup(const std::string& name) const {
    const auto found = names_.find(name);
    return found == names_.end() ? nullptr : found->second;
  }
  // What the name leads to, through symbolic links; null when nothing.
  std::shared_ptr<Entry> Resolve(const std::string& name) const {
    std::shared_ptr<Entry> entry = Lookup(name);
    for (int depth = 0; entry != nullptr && !entry->link_target.empty() && depth < 8; ++depth) {
      entry = Lookup(entry->link_target);
    }
    return entry != nullptr && entry->link_target.empty() ? entry : nullptr;
  }

  bool crashed() const { return crash_at_ >= 0 && changes_ >= crash_at_; }

  // Whether `moment` has come for the file `name`, counting the
  // operations done after the first `since`.
  bool Reached(Moment moment, long since, const std::string& name) const {
    auto happened = [&](Op op, const std::string& file) {
      const auto last = last_done_.find({op, file});
      return last != last_done_.end() && last->second > since;
    };
    switch (moment) {
      case Moment::kFirst: return true;
      case Moment::kOnceRead: return happened(Op::kRead, name);
      case Moment::kOnceWritten: return happened(Op::kWrite, name);
      case Moment::kOnceFlushed: return happened(Op::kFlush, name);
      case Moment::kJournalNamed: return happened(Op::kRename, "");
    }
    return false;
  }
  Error Injected(Op op, const std::string& name) {
    calls_.emplace_back(op, name);
    if (numbered_action_.first == calls_.size() && numbered_action_.second) {
      std::function<void()> run = std::move(numbered_action_.second);
      numbered_action_ = {};
      run();
    }
    if (crashed()) return EIO;
    const auto action = actions_.find({op, name});
    if (action != actions_.end() && !action->second.spent &&
        Reached(action->second.moment, action->second.since, name)) {
      action->second.spent = true;
      action->second.run();
    }
    const auto found = faults_.find({op, name});
    if (found != faults_.end() && !found->second.spent &&
        Reached(found->second.moment, found->second.since, name)) {
      found->second.spent = true;
      return found->second.error;
    }
    last_done_[{op, op == Op::kRename ? "" : name}] = ++sequence_;
    return 0;
  }
  // An operation that changes the folder: it counts towards a crash.
  Error Change(Op op, const std::string& name) {
    if (const Error error = Injected(op, name)) return error;
    ++changes_;
    return 0;
  }

  // Every call into the folder or into one of its files holds it, so that
  // threads of the program may share the folder: one call at a time, in
  // the order they take it. A copy has a lock of its own.
  struct Lock {
    Lock() = default;
    Lock(const Lock&) {}
    Lock& operator=(const Lock&) { return *this; }
    std::recursive_mutex mutex;
  };
  mutable Lock lock_;
  std::map<std::string, std::shared_ptr<Entry>> names_;
  std::map<std::string, std::shared_ptr<Entry>> durable_names_;
  std::map<std::pair<Op, std::string>, Fault> faults_;
  // When each operation was last done on each file, counted in operations;
  // a rename is kept for the whole folder.
  std::map<std::pair<Op, std::string>, long> last_done_;
  long sequence_ = 0;
  std::map<std::pair<Op, std::string>, Action> actions_;
  std::vector<std::pair<Op, std::string>> calls_;
  std::pair<std::size_t, std::function<void()>> numbered_action_;
  std::size_t transfer_limit_ = 0;
  bool one_at_a_time_ = false;
  Error lock_error_ = 0;
  Error refuse_creates_ = 0;
  std::string folder_ = "/srv/schedules";
  int probes_ = 0;
  int open_files_ = 0;
  int update_opens_ = 0;
  int changes_ = 0;
  int crash_at_ = -1;
  // The folder's clock, in nanoseconds: each change of a file moves it on by a
  // microsecond, more than the 100 ns to which the program tells times apart.
  static constexpr std::int64_t kTick = 1000;
  std::int64_t clock_ = 0;
  std::uint64_t next_inode_ = 0;
};

}  // namespace zentharo::testing
