// A min-queue of timed calls: each entry is a due time and an opaque payload, and entries fire in
// (due time, insertion order). Two calls due at the same moment fire in the order they were
// scheduled; that order is part of the game's determinism, so it never depends on how entries are
// stored.
//
// Layout: a timing wheel in front of two small heaps. Time is cut into buckets of 1/64 s. Entries
// of the buckets up to the current one (`cur_`) wait in `ready_`, a heap ordered by (due, sequence);
// entries of the next kWheel - 1 buckets are appended, unsorted, to their slot of the wheel; later
// ones wait in `far_`, a heap. When the ready heap runs dry and time has reached the next
// non-empty bucket, that bucket becomes the ready heap (one heapify), and far entries that came
// within the wheel's reach move in. So scheduling is an append, firing pops a heap of one bucket's
// entries that stays in the first-level cache, and the order is exact: buckets only decide when an
// entry joins the heap, never its place in it.
//
// Invariants:
//  - every entry in ready_ has bucket <= cur_; every wheel entry has bucket in (cur_, cur_ + kWheel)
//    and sits in slot bucket % kWheel; every far entry has bucket >= cur_ + kWheel;
//  - buckets grow with the due time, so each ready entry is due no later than any wheel or far one;
//  - sequences are 64-bit and strictly increasing in push order (they never wrap in practice);
//  - while popDue runs, calls pushed with a due time <= now wait in staged_ (their own generation)
//    and fire after every call that was already due, still in (due, sequence) order.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/engine/compat.h"

namespace vk {

class TimerQueue {
 public:
  // Schedules `payload` at `due` (any time, past ones fire at the next popDue). A NaN due time
  // has no place in the order and is refused with std::invalid_argument.
  void push(double due, uint64_t payload) {
    if (std::isnan(due)) throw std::invalid_argument("TimerQueue::push: due time is NaN");
    Entry e{keyOf(due), nextSeq_++, payload};
    if (popping_ && due <= popNow_) {
      staged_.push_back(e);
    } else {
      insert(e, bucketOf(due));
    }
  }

  bool empty() const { return size() == 0; }
  size_t size() const { return ready_.size() + wheelCount_ + far_.size() + staged_.size(); }

  // The earliest due time, +infinity when nothing is pending.
  double nextDue() const {
    uint64_t k = std::numeric_limits<uint64_t>::max();
    bool any = false;
    auto see = [&](const Entry& e) {
      if (!any || e.key < k) k = e.key;
      any = true;
    };
    for (const Entry& e : staged_) see(e);
    if (!ready_.empty()) {
      see(ready_.front());
    } else if (wheelCount_ > 0) {
      for (int64_t b = cur_ + 1;; ++b) {
        const auto& slot = wheel_[size_t(b) & kMask];
        if (slot.empty()) continue;
        for (const Entry& e : slot) see(e);
        break;
      }
    } else if (!far_.empty()) {
      see(far_.front());
    }
    return any ? timeOf(k) : std::numeric_limits<double>::infinity();
  }

  // Pops every entry with due <= now, in order, calling fn(payload). Entries that fn pushes with a
  // due time <= now fire in the same call after the ones already due (still in due/seq order); a
  // call that keeps rescheduling itself at or before `now` therefore never lets popDue return.
  // If fn throws, the entry it was given is gone and everything else stays pending. A NaN `now`
  // is no moment at all and fires nothing; calling popDue from inside fn is refused.
  template <class F>
  void popDue(double now, F&& fn) {
    if (popping_) throw std::logic_error("TimerQueue::popDue called from inside its own callback");
    if (std::isnan(now)) return;
    popping_ = true;
    popNow_ = now;
    PopGuard guard{*this};
    const uint64_t limit = keyOf(now);
    const int64_t lastBucket = bucketOf(now);
    for (;;) {
      for (;;) {
        while (!ready_.empty() && ready_.front().key <= limit) fn(popReady());
        if (!ready_.empty() || !loadNext(lastBucket)) break;
      }
      if (staged_.empty()) break;
      mergeStaged();  // the next generation: calls pushed due while the last one fired
    }
  }

  // Drops every pending entry whose payload satisfies pred (a scene change dropping the calls of
  // the components it destroys). Returns how many were dropped. O(n + wheel size).
  template <class P>
  size_t eraseIf(P&& pred) {
    size_t before = size();
    auto keep = [&](std::vector<Entry>& v) {
      std::erase_if(v, [&](const Entry& e) { return bool(pred(std::as_const(e.payload))); });
    };
    keep(ready_);
    std::make_heap(ready_.begin(), ready_.end(), kLater);
    keep(far_);
    std::make_heap(far_.begin(), far_.end(), kLater);
    keep(staged_);
    wheelCount_ = 0;
    for (auto& slot : wheel_) {
      keep(slot);
      wheelCount_ += slot.size();
    }
    return before - size();
  }

  // Calls fn(due, payload) for each pending entry, in no particular order.
  template <class F>
  void forEach(F&& fn) const {
    auto all = [&](const std::vector<Entry>& v) {
      for (const Entry& e : v) fn(timeOf(e.key), e.payload);
    };
    all(ready_);
    for (const auto& slot : wheel_) all(slot);
    all(far_);
    all(staged_);
  }

  void clear() {
    ready_.clear();
    for (auto& slot : wheel_) slot.clear();
    wheelCount_ = 0;
    far_.clear();
    staged_.clear();
    nextSeq_ = 0;
  }

 private:
  struct Entry {
    uint64_t key;  // order-preserving bits of the due time
    uint64_t seq;  // insertion order among equal keys
    uint64_t payload;
  };

  static constexpr size_t kWheel = 1024;  // slots: with 1/64 s buckets the wheel spans 16 s
  static constexpr size_t kMask = kWheel - 1;
  static constexpr double kBucketsPerSecond = 64;
  // Due times beyond ±2^40 s share the first or the last bucket (their order stays exact).
  static constexpr int64_t kLastBucket = int64_t{1} << 50;

  struct PopGuard {
    TimerQueue& q;
    ~PopGuard() {
      q.popping_ = false;
      if (!q.staged_.empty()) q.mergeStaged();  // only after a throw: keep them pending
    }
  };

  // Heap order: std's heaps keep the greatest first, so "greater" means "due later". A function
  // object, not a function pointer, so that the heap algorithms inline it.
  // (key, seq) compare as one 128-bit number: no branch for the heap's sifts to mispredict.
  struct Later {
    __extension__ using Rank = unsigned __int128;
    bool operator()(const Entry& a, const Entry& b) const {
      return ((Rank(a.key) << 64) | a.seq) > ((Rank(b.key) << 64) | b.seq);
    }
  };
  static constexpr Later kLater{};

  // Maps doubles onto unsigned integers in the same order (-0 and +0 made one).
  static uint64_t keyOf(double t) {
    uint64_t b = compat::bitCast<uint64_t>(t + 0.0);
    return (b >> 63) ? ~b : (b | (uint64_t{1} << 63));
  }
  static double timeOf(uint64_t k) { return compat::bitCast<double>((k >> 63) ? (k & ~(uint64_t{1} << 63)) : ~k); }
  static int64_t bucketOf(double t) {
    constexpr double kEdge = 1099511627776.0;  // 2^40 s
    if (!(t < kEdge)) return kLastBucket;
    if (!(t > -kEdge)) return -kLastBucket;
    return int64_t(std::floor(t * kBucketsPerSecond));
  }
  static int64_t bucketOfKey(uint64_t k) { return bucketOf(timeOf(k)); }

  void insert(const Entry& e, int64_t b) {
    if (b <= cur_) {
      ready_.push_back(e);
      std::push_heap(ready_.begin(), ready_.end(), kLater);
    } else if (b - cur_ < int64_t(kWheel)) {
      wheel_[size_t(b) & kMask].push_back(e);
      ++wheelCount_;
    } else {
      far_.push_back(e);
      std::push_heap(far_.begin(), far_.end(), kLater);
    }
  }

  uint64_t popReady() {
    std::pop_heap(ready_.begin(), ready_.end(), kLater);
    uint64_t payload = ready_.back().payload;
    ready_.pop_back();
    return payload;
  }

  // With ready_ empty: moves time on to the next non-empty bucket, if it is no later than
  // `lastBucket`, and makes it the ready heap. Returns whether anything became ready. Empty
  // buckets that time has passed are skipped for good, so each is looked at once.
  bool loadNext(int64_t lastBucket) {
    while (lastBucket > cur_) {
      if (wheelCount_ == 0) {
        if (far_.empty()) {
          cur_ = lastBucket;
          return false;
        }
        cur_ = std::min(lastBucket, bucketOfKey(far_.front().key));
        bringFar();
        if (!ready_.empty()) return true;
        continue;
      }
      const int64_t end = std::min(lastBucket, cur_ + int64_t(kWheel) - 1);
      for (int64_t b = cur_ + 1; b <= end; ++b) {
        auto& slot = wheel_[size_t(b) & kMask];
        if (slot.empty()) continue;
        cur_ = b;
        ready_.swap(slot);  // ready_ was empty: the slot keeps its buffer for reuse
        wheelCount_ -= ready_.size();
        std::make_heap(ready_.begin(), ready_.end(), kLater);
        bringFar();
        return true;
      }
      cur_ = end;
      bringFar();
      if (!ready_.empty()) return true;
    }
    return false;
  }

  // Moves the far entries that the wheel now reaches into it (or into ready_).
  void bringFar() {
    while (!far_.empty()) {
      int64_t b = bucketOfKey(far_.front().key);
      if (b - cur_ >= int64_t(kWheel)) break;
      std::pop_heap(far_.begin(), far_.end(), kLater);
      Entry e = far_.back();
      far_.pop_back();
      insert(e, b);
    }
  }

  void mergeStaged() {
    for (const Entry& e : staged_) insert(e, bucketOfKey(e.key));
    staged_.clear();
  }

  std::vector<Entry> ready_;                      // buckets up to cur_, a heap
  std::array<std::vector<Entry>, kWheel> wheel_;  // the next buckets, unsorted
  size_t wheelCount_ = 0;
  std::vector<Entry> far_;     // beyond the wheel, a heap
  std::vector<Entry> staged_;  // pushed due during popDue: the next generation
  int64_t cur_ = -1;           // the last bucket whose entries are in ready_
  uint64_t nextSeq_ = 0;
  bool popping_ = false;
  double popNow_ = 0;
};

}  // namespace vk
