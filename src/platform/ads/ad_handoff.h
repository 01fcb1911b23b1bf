// The ad network's own thread and the hand-off queue through which its events reach the main
// thread. A real network raises its events on a thread of its own; the game's handlers must run on
// the main thread only, so events wait in `AdHandoff` until the main thread drains it.
//
// Invariants: the queue is first in, first out across all producers, and each producer's events
// keep their order. `NetworkThread::raise` returns only once every event of its batch is in the
// queue, so a main thread that raises and then drains sees the whole batch, deterministically.
//
// In a build without threads (the browser's) the network has no thread of its own: as a browser's
// advert library does, it raises its events on the page's one thread, from the event loop's task
// that is running, so `raise` pushes the batch straight into the same queue and the game drains it
// as everywhere else.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ads/ad_types.h"
#include "platform/engine/compat.h"

namespace vk {

// One event on its way from the network to the game.
struct RaisedEvent {
  std::uint64_t ad = 0;  // the advert it concerns
  AdEvent event = AdEvent::Loaded;
  std::string message;           // error text of a failed load or show
  std::uint32_t showSerial = 0;  // the show it belongs to (0: not tied to one)
};

class AdHandoff {
 public:
  void push(RaisedEvent event);
  std::deque<RaisedEvent> takeAll();  // everything queued so far, oldest first

 private:
  std::mutex mutex_;
  std::deque<RaisedEvent> queue_;
};

class NetworkThread {
 public:
  explicit NetworkThread(AdHandoff& out);
  ~NetworkThread();
  NetworkThread(const NetworkThread&) = delete;
  NetworkThread& operator=(const NetworkThread&) = delete;

  // Has the network thread raise these events into the hand-off queue; blocks until it has.
  void raise(std::vector<RaisedEvent> batch);

 private:
  void run();

  AdHandoff& out_;
#if VK_COMPAT_THREADS
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<RaisedEvent> inbox_;
  std::uint64_t posted_ = 0;  // batches handed to the thread
  std::uint64_t raised_ = 0;  // batches it has pushed into the queue
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the members above exist
#endif
};

}  // namespace vk
