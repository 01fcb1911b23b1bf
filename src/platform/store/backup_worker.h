// Copies the store's file to its backup away from the frame: one job at a time, on a thread of
// its own, with its own connection. The job's answer is collected on the main thread, which
// alone writes trace lines. Where threads cannot be started (a WebAssembly build without shared
// memory) the job runs at once, on the caller's thread. Internal to the store.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "platform/engine/compat.h"
#if VK_COMPAT_THREADS
#include <thread>
#endif

namespace vk::store {

class BackupWorker {
 public:
  using Job = std::function<std::string()>;  // returns what went wrong, empty when all went well

  BackupWorker() = default;
  BackupWorker(const BackupWorker&) = delete;
  BackupWorker& operator=(const BackupWorker&) = delete;
  ~BackupWorker() { wait(); }

  bool idle() const { return !pending_; }
  // Starts JOB; only when idle.
  void start(Job job);
  // The answer of a finished job, once (empty when it went well); nothing while one runs.
  std::optional<std::string> collect();
  // Waits until the job under way has finished.
  void wait();

 private:
  bool pending_ = false;  // a job was started and its answer is not collected yet
  std::string answer_;
#if VK_COMPAT_THREADS
  std::atomic<bool> done_{false};
  std::thread thread_;
#endif
};

}  // namespace vk::store
