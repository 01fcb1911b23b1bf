/*
 * Carries raised events to the main thread through a mutex-guarded queue. With threads, a worker
 * sleeps until raise posts a batch, and two counters tell each side how far the other has got;
 * without them, raise fills the queue itself.
 */
#include "platform/ads/ad_handoff.h"

#include <utility>

namespace vk {

void AdHandoff::push(RaisedEvent event) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(event));
}

std::deque<RaisedEvent> AdHandoff::takeAll() {
  std::lock_guard lock(mutex_);
  return std::exchange(queue_, {});
}

#if !VK_COMPAT_THREADS

NetworkThread::NetworkThread(AdHandoff& out) : out_(out) {}
NetworkThread::~NetworkThread() = default;

void NetworkThread::raise(std::vector<RaisedEvent> batch) {
  for (RaisedEvent& e : batch) out_.push(std::move(e));
}

void NetworkThread::run() {}

#else

NetworkThread::NetworkThread(AdHandoff& out) : out_(out), thread_([this] { run(); }) {}

NetworkThread::~NetworkThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void NetworkThread::raise(std::vector<RaisedEvent> batch) {
  if (batch.empty()) return;
  std::unique_lock lock(mutex_);
  // Only the main thread posts, and it waits for each batch, so the inbox is empty here.
  inbox_ = std::move(batch);
  const std::uint64_t ticket = ++posted_;
  wake_.notify_all();
  // The ticket is the batch's number: batch 3 waits until raised_ reaches 3.
  wake_.wait(lock, [&] { return raised_ >= ticket; });
}

void NetworkThread::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || raised_ < posted_; });
    // Tested before stopping_, so a batch already posted still reaches the queue at shutdown.
    if (raised_ < posted_) {
      std::vector<RaisedEvent> batch = std::exchange(inbox_, {});
      lock.unlock();
      for (RaisedEvent& e : batch) out_.push(std::move(e));
      lock.lock();
      raised_ = posted_;
      wake_.notify_all();
      continue;
    }
    if (stopping_) return;
  }
}

#endif

}  // namespace vk
