#include "platform/store/backup_worker.h"

#include <system_error>
#include <utility>

namespace vk::store {

namespace {
// A job's failure is an answer like any other: nothing may escape the worker's thread.
std::string run(const BackupWorker::Job& job) {
  try {
    return job();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}
}  // namespace

void BackupWorker::start(Job job) {
  pending_ = true;
#if VK_COMPAT_THREADS
  done_.store(false, std::memory_order_relaxed);
  try {
    thread_ = std::thread([this, job] {
      answer_ = run(job);
      done_.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {  // no thread to be had: the copy waits for nobody else
    answer_ = run(job);
    done_.store(true, std::memory_order_release);
  }
#else
  answer_ = run(job);
#endif
}

std::optional<std::string> BackupWorker::collect() {
  if (!pending_) return std::nullopt;
#if VK_COMPAT_THREADS
  if (!done_.load(std::memory_order_acquire)) return std::nullopt;
  if (thread_.joinable()) thread_.join();
#endif
  pending_ = false;
  return std::exchange(answer_, {});
}

void BackupWorker::wait() {
#if VK_COMPAT_THREADS
  if (thread_.joinable()) thread_.join();
#endif
}

}  // namespace vk::store
