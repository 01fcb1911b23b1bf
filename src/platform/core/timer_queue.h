// A min-queue of timed calls: each entry is a due time and an opaque payload, and entries fire in
// (due time, insertion order). Two calls due at the same moment fire in the order they were
// scheduled; that order is part of the game's determinism, so it never depends on the heap's shape.
//
// Layout: a 4-ary implicit heap of 16-byte entries (an order-preserving integer form of the due
// time, a 32-bit insertion sequence, a slot of the payload table). The array is 64-byte aligned and
// shifted by three entries so that the four children of a node fill exactly one cache line. A pop
// walks the hole down to a leaf choosing the earliest child without branching, prefetching the
// grandchildren's line a level ahead, then sifts the last entry up from there (it is usually a
// late one, so that walk is short). Payloads live beside the heap in a slot table with a free
// list, so moving entries never moves them; the next payload to fire is prefetched after a pop.
// At 100,000 pending this is about 0.6 of the time of std::priority_queue (see the README).
//
// Invariants:
//  - heap_[i] is no later than any of its children heap_[4i+1..4i+4] under (key, seq);
//  - every pending payload sits in exactly one slot, named by exactly one entry;
//  - sequences are strictly increasing in push order; when they would overflow 32 bits, pending
//    entries are renumbered 0..n-1 in their old order, which keeps every comparison the same;
//  - while popDue runs, calls pushed with a due time <= now wait in staged_ (their own generation)
//    and fire after every call that was already due, still in (due, sequence) order.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vk {

class TimerQueue {
 public:
  // `sequenceLimit` is where sequences are renumbered; only tests lower it, to reach the wrap.
  explicit TimerQueue(uint32_t sequenceLimit = std::numeric_limits<uint32_t>::max())
      : seqLimit_(sequenceLimit < 1 ? 1 : sequenceLimit) {}

  // Schedules `payload` at `due` (any time, past ones fire at the next popDue). A NaN due time
  // has no place in the order and is refused with std::invalid_argument.
  void push(double due, uint64_t payload) {
    if (std::isnan(due)) throw std::invalid_argument("TimerQueue::push: due time is NaN");
    if (nextSeq_ >= seqLimit_) renumber();
    Entry e{keyOf(due), nextSeq_++, takeSlot(payload)};
    if (popping_ && due <= popNow_) {
      staged_.push_back(e);
    } else {
      heap_.push_back(e);
      siftUp(heap_.size() - 1);
    }
  }

  bool empty() const { return heap_.empty() && staged_.empty(); }
  size_t size() const { return heap_.size() + staged_.size(); }

  // The earliest due time, +infinity when nothing is pending.
  double nextDue() const {
    double d = heap_.empty() ? std::numeric_limits<double>::infinity() : timeOf(heap_[0].key);
    for (const Entry& e : staged_) d = std::min(d, timeOf(e.key));
    return d;
  }

  // Pops every entry with due <= now, in order, calling fn(payload). Entries that fn pushes with a
  // due time <= now fire in the same call after the ones already due (still in due/seq order); a
  // call that keeps rescheduling itself at or before `now` therefore never lets popDue return.
  // If fn throws, the entry it was given is gone and everything else stays pending.
  template <class F>
  void popDue(double now, F&& fn) {
    if (popping_) throw std::logic_error("TimerQueue::popDue called from inside its own callback");
    popping_ = true;
    popNow_ = now;
    PopGuard guard{*this};
    const uint64_t limit = keyOf(now);
    for (;;) {
      while (!heap_.empty() && heap_[0].key <= limit) fn(popTop());
      if (staged_.empty()) break;
      mergeStaged();  // the next generation: calls pushed due while the last one fired
    }
  }

  // Drops every pending entry whose payload satisfies pred (a scene change dropping the calls of
  // the components it destroys). Returns how many were dropped. O(n).
  template <class P>
  size_t eraseIf(P&& pred) {
    size_t before = size();
    auto keep = [&](Entry* first, Entry* last) {
      Entry* w = first;
      for (Entry* e = first; e != last; ++e) {
        if (pred(std::as_const(payloads_[e->slot]))) {
          freeSlots_.push_back(e->slot);
        } else {
          *w++ = *e;
        }
      }
      return size_t(w - first);
    };
    heap_.resize(keep(heap_.begin(), heap_.end()));
    staged_.resize(keep(staged_.data(), staged_.data() + staged_.size()));
    heapify();
    return before - size();
  }

  // Calls fn(due, payload) for each pending entry, in no particular order.
  template <class F>
  void forEach(F&& fn) const {
    for (const Entry* e = heap_.begin(); e != heap_.end(); ++e) fn(timeOf(e->key), payloads_[e->slot]);
    for (const Entry& e : staged_) fn(timeOf(e.key), payloads_[e.slot]);
  }

  void clear() {
    heap_.clear();
    staged_.clear();
    payloads_.clear();
    freeSlots_.clear();
    nextSeq_ = 0;
  }

 private:
  struct Entry {
    uint64_t key;   // order-preserving bits of the due time
    uint32_t seq;   // insertion order among equal keys
    uint32_t slot;  // index into payloads_
  };
  static_assert(sizeof(Entry) == 16);

  // Allocates in whole cache lines, so that the shift below puts each family on one line.
  template <class T>
  struct LineAllocator {
    using value_type = T;
    LineAllocator() = default;
    template <class U> LineAllocator(const LineAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{64})); }
    void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t{64}); }
    template <class U> bool operator==(const LineAllocator<U>&) const { return true; }
  };

  // The heap array: node j lives at v[j + 3], so the children 4j+1..4j+4 start on a line.
  struct HeapArray {
    static constexpr size_t kShift = 3;
    std::vector<Entry, LineAllocator<Entry>> v = std::vector<Entry, LineAllocator<Entry>>(kShift);
    size_t size() const { return v.size() - kShift; }
    bool empty() const { return v.size() == kShift; }
    Entry& operator[](size_t j) { return v[j + kShift]; }
    const Entry& operator[](size_t j) const { return v[j + kShift]; }
    Entry* begin() { return v.data() + kShift; }
    Entry* end() { return v.data() + v.size(); }
    const Entry* begin() const { return v.data() + kShift; }
    const Entry* end() const { return v.data() + v.size(); }
    void push_back(const Entry& e) { v.push_back(e); }
    void resize(size_t n) { v.resize(n + kShift); }
    void clear() { v.resize(kShift); }
  };

  struct PopGuard {
    TimerQueue& q;
    ~PopGuard() {
      q.popping_ = false;
      if (!q.staged_.empty()) q.mergeStaged();  // only after a throw: keep them pending
    }
  };

  static bool before(const Entry& a, const Entry& b) {
    return a.key < b.key || (a.key == b.key && a.seq < b.seq);
  }
  // (key, seq) as one number, so choosing among siblings compiles to conditional moves.
  __extension__ using Rank = unsigned __int128;
  static Rank rank(const Entry& e) { return (Rank(e.key) << 32) | e.seq; }

  // Maps doubles onto unsigned integers in the same order (-0 and +0 made one).
  static uint64_t keyOf(double t) {
    uint64_t b = std::bit_cast<uint64_t>(t + 0.0);
    return (b >> 63) ? ~b : (b | (uint64_t{1} << 63));
  }
  static double timeOf(uint64_t k) {
    return std::bit_cast<double>((k >> 63) ? (k & ~(uint64_t{1} << 63)) : ~k);
  }

  uint32_t takeSlot(uint64_t payload) {
    if (freeSlots_.empty()) {
      payloads_.push_back(payload);
      return static_cast<uint32_t>(payloads_.size() - 1);
    }
    uint32_t s = freeSlots_.back();
    freeSlots_.pop_back();
    payloads_[s] = payload;
    return s;
  }

  void siftUp(size_t i) {
    Entry e = heap_[i];
    while (i > 0) {
      size_t parent = (i - 1) >> 2;
      if (!before(e, heap_[parent])) break;
      heap_[i] = heap_[parent];
      i = parent;
    }
    heap_[i] = e;
  }

  void siftDown(size_t i) {  // the classic form, for heapify
    const size_t n = heap_.size();
    Entry e = heap_[i];
    for (;;) {
      size_t first = 4 * i + 1;
      if (first >= n) break;
      size_t best = first;
      size_t last = first + 4 < n ? first + 4 : n;
      for (size_t c = first + 1; c < last; ++c)
        if (before(heap_[c], heap_[best])) best = c;
      if (!before(heap_[best], e)) break;
      heap_[i] = heap_[best];
      i = best;
    }
    heap_[i] = e;
  }

  // Removes the root and returns its payload.
  uint64_t popTop() {
    const uint32_t slot = heap_[0].slot;
    const size_t n = heap_.size() - 1;
    const Entry last = heap_[n];
    size_t i = 0;
    // Full families: the hole follows the earliest child down.
    for (size_t first = 1; first + 4 <= n; first = 4 * i + 1) {
      // The four grandchild families fill the next four lines. Integer arithmetic: the address
      // may lie past the array, which a prefetch tolerates and a pointer may not.
      uintptr_t grand = reinterpret_cast<uintptr_t>(heap_.begin()) + (4 * first + 1) * sizeof(Entry);
      for (uintptr_t line = 0; line < 4; ++line)
        __builtin_prefetch(reinterpret_cast<const void*>(grand + line * 64));
      size_t best = first;
      Rank r = rank(heap_[first]);
      for (size_t c = first + 1; c < first + 4; ++c) {
        Rank rc = rank(heap_[c]);
        bool earlier = rc < r;
        r = earlier ? rc : r;
        best = earlier ? c : best;
      }
      heap_[i] = heap_[best];
      i = best;
    }
    // A last, partial family.
    if (size_t first = 4 * i + 1; first < n) {
      size_t best = first;
      for (size_t c = first + 1; c < n; ++c)
        if (before(heap_[c], heap_[best])) best = c;
      heap_[i] = heap_[best];
      i = best;
    }
    heap_.resize(n);
    if (i < n) {
      heap_[i] = last;
      siftUp(i);
    }
    uint64_t payload = payloads_[slot];
    freeSlots_.push_back(slot);
    if (n > 0) __builtin_prefetch(&payloads_[heap_[0].slot]);  // the next one to fire
    return payload;
  }

  void heapify() {
    if (heap_.size() < 2) return;
    for (size_t i = (heap_.size() - 2) / 4 + 1; i-- > 0;) siftDown(i);
  }

  void mergeStaged() {
    for (const Entry& e : staged_) {
      heap_.push_back(e);
      siftUp(heap_.size() - 1);
    }
    staged_.clear();
  }

  void renumber();  // out of line: runs once per four billion pushes

  HeapArray heap_;
  std::vector<Entry> staged_;      // pushed due during popDue: the next generation
  std::vector<uint64_t> payloads_;
  std::vector<uint32_t> freeSlots_;
  uint32_t nextSeq_ = 0;
  uint32_t seqLimit_;
  bool popping_ = false;
  double popNow_ = 0;
};

}  // namespace vk
