// The data directory's lock: one game at a time writes a data directory. The lock is an flock on
// DIR/prefs.lock held for as long as the store is open; the kernel drops it when the process
// ends, however it ends, so a crash never leaves a directory locked. The file holds the process
// id of the holder, for the message the next copy shows. Internal to the store.
#pragma once

#include <filesystem>
#include <string>

namespace vk::store {

class DirLock {
 public:
  enum class State {
    Held,      // this process writes the directory
    InUse,     // another live process holds it; `holder` names it when it could be read
    ReadOnly,  // the directory cannot be written at all; `why` says what refused
  };

  // Takes the lock of DIR without waiting.
  static DirLock take(const std::filesystem::path& dir);

  DirLock() = default;
  DirLock(DirLock&& o) noexcept;
  DirLock& operator=(DirLock&& o) noexcept;
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;
  ~DirLock() { release(); }
  void release();

  State state = State::ReadOnly;
  std::string holder;  // the other process's id, or empty
  std::string why;     // the system's reason for ReadOnly; for Held, why no lock could be taken

 private:
  int fd_ = -1;
};

}  // namespace vk::store
