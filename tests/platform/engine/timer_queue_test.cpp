#include "platform/engine/timer_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

using vk::TimerQueue;

std::vector<uint64_t> drain(TimerQueue& q, double now) {
  std::vector<uint64_t> out;
  q.popDue(now, [&](uint64_t p) { out.push_back(p); });
  return out;
}

TEST(TimerQueue, FiresByDueTimeThenByScheduleOrder) {
  TimerQueue q;
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.nextDue(), std::numeric_limits<double>::infinity());
  // Ties on 1.0 and on 0.5 must keep push order whatever the heap's shape does with them.
  std::vector<std::pair<double, uint64_t>> in = {{1.0, 10}, {0.5, 20}, {1.0, 11}, {2.0, 30}, {0.5, 21}, {1.0, 12},
                                                 {-1.0, 0}, {1.0, 13}, {0.0, 1},  {-0.0, 2}, {1.0, 14}};
  for (auto [d, p] : in) q.push(d, p);
  EXPECT_EQ(q.size(), in.size());
  EXPECT_EQ(q.nextDue(), -1.0);
  EXPECT_EQ(drain(q, 0.99), (std::vector<uint64_t>{0, 1, 2, 20, 21}));
  EXPECT_EQ(q.nextDue(), 1.0);
  EXPECT_EQ(drain(q, 1.0), (std::vector<uint64_t>{10, 11, 12, 13, 14}));  // due == now fires
  EXPECT_EQ(q.size(), 1u);
  EXPECT_TRUE(drain(q, 1.5).empty());
  EXPECT_EQ(drain(q, std::numeric_limits<double>::infinity()), (std::vector<uint64_t>{30}));
  EXPECT_TRUE(q.empty());
}

TEST(TimerQueue, CallsPushedWhileFiringFormTheNextGeneration) {
  TimerQueue q;
  q.push(1.0, 1);
  q.push(2.0, 2);
  q.push(9.0, 9);
  std::vector<uint64_t> fired;
  q.popDue(3.0, [&](uint64_t p) {
    fired.push_back(p);
    if (p == 1) {
      q.push(0.5, 100);  // earlier than 2, but scheduled while firing: after 2
      q.push(3.0, 101);  // due exactly now
      q.push(3.0, 102);
      q.push(4.0, 103);  // not due: stays
    }
    if (p == 100) q.push(0.0, 200);  // a third generation
  });
  EXPECT_EQ(fired, (std::vector<uint64_t>{1, 2, 100, 101, 102, 200}));
  EXPECT_EQ(q.size(), 2u);
  EXPECT_EQ(q.nextDue(), 4.0);
}

TEST(TimerQueue, AThrowingCallbackLosesOnlyItsOwnEntry) {
  TimerQueue q;
  q.push(1, 1);
  q.push(2, 2);
  q.push(3, 3);
  EXPECT_THROW(q.popDue(5,
                        [&](uint64_t p) {
                          if (p == 1) q.push(0, 50);  // staged when the throw comes: must survive it
                          if (p == 2) throw std::runtime_error("boom");
                        }),
               std::runtime_error);
  EXPECT_EQ(q.size(), 2u);
  EXPECT_EQ(q.nextDue(), 0.0);
  EXPECT_EQ(drain(q, 5), (std::vector<uint64_t>{50, 3}));
}

TEST(TimerQueue, RefusesBadUse) {
  TimerQueue q;
  EXPECT_THROW(q.push(std::nan(""), 1), std::invalid_argument);
  EXPECT_TRUE(q.empty());
  q.push(1, 1);
  q.push(1, 2);
  EXPECT_THROW(q.popDue(1, [&](uint64_t) { q.popDue(1, [](uint64_t) {}); }), std::logic_error);
  // The queue is usable after the refusal; entry 1 was consumed by the failed call.
  EXPECT_EQ(drain(q, 1), (std::vector<uint64_t>{2}));
}

TEST(TimerQueue, EraseIfAndClearInsideAndOutsideFiring) {
  TimerQueue q;
  for (uint64_t p = 0; p < 20; ++p) q.push(double(p % 5), p);
  EXPECT_EQ(q.eraseIf([](uint64_t p) { return p % 2 == 1; }), 10u);
  EXPECT_EQ(drain(q, 1), (std::vector<uint64_t>{0, 10, 6, 16}));
  // A callback that drops the rest (a scene change from inside a timed call).
  std::vector<uint64_t> fired;
  q.popDue(10, [&](uint64_t p) {
    fired.push_back(p);
    q.push(0, 99);
    q.clear();
    q.push(20, 77);
  });
  EXPECT_EQ(fired, (std::vector<uint64_t>{2}));
  EXPECT_EQ(q.size(), 1u);
  EXPECT_EQ(q.nextDue(), 20.0);
}

// A plain model: a list of (due, seq, payload); each generation fires, sorted, whatever was due
// when it began.
struct Reference {
  struct E {
    double due;
    uint64_t seq, payload;
  };
  std::vector<E> items;
  uint64_t seq = 0;
  void push(double d, uint64_t p) { items.push_back({d, seq++, p}); }
  double nextDue() const {
    double m = std::numeric_limits<double>::infinity();
    for (const E& e : items) m = std::min(m, e.due);
    return m;
  }
  template <class F>
  void popDue(double now, F&& fn) {
    for (;;) {
      std::vector<E> due;
      std::erase_if(items, [&](const E& e) {
        if (e.due > now) return false;
        due.push_back(e);
        return true;
      });
      if (due.empty()) return;
      std::sort(due.begin(), due.end(),
                [](const E& a, const E& b) { return std::tie(a.due, a.seq) < std::tie(b.due, b.seq); });
      for (const E& e : due) fn(e.payload);
    }
  }
};

// Each kind of work: how far ahead calls are scheduled and how far the clock moves per step, on a
// quarter-second grid so that ties are common. "wide" reaches past the wheel's 16 s and jumps
// the clock by whole wheel turns; "odd" adds the far past and the never-due.
struct Work {
  const char* name;
  int aheadQuarters, stepQuarters;
  bool odd;
};

TEST(TimerQueue, MatchesAReferenceOnRandomWork) {
  for (Work w : {Work{"near", 8, 3, false}, Work{"wide", 400, 160, false}, Work{"odd", 200, 40, true}}) {
    std::mt19937_64 rng(1234);
    TimerQueue q;
    Reference r;
    std::vector<uint64_t> a, b;
    uint64_t next = 0;
    double now = 0;
    auto dueAfter = [&](double t) {
      if (w.odd && rng() % 17 == 0) return rng() % 2 ? std::numeric_limits<double>::infinity() : -1e13;
      return t + double(int(rng() % uint64_t(w.aheadQuarters)) - 2) * 0.25;
    };
    for (int step = 0; step < 4000; ++step) {
      int pushes = int(rng() % 6);
      for (int i = 0; i < pushes; ++i) {
        double d = dueAfter(now);
        q.push(d, next);
        r.push(d, next);
        ++next;
      }
      now += double(rng() % uint64_t(w.stepQuarters)) * 0.25;
      if (w.odd && step % 97 == 0) now -= 30;  // the clock may even go back
      if (step % 5 == 0) {
        ASSERT_EQ(q.nextDue(), r.nextDue()) << w.name << " step " << step;
      }
      // Callbacks reschedule on the payload alone so both sides do the same.
      auto onFire = [&](auto& queue, std::vector<uint64_t>& out) {
        return [&, now](uint64_t p) {
          out.push_back(p);
          if (p % 5 == 0 && p < (uint64_t{1} << 40))
            queue.push(now - double(p % 3) * 0.25 + double(p % 4) * 0.25, p * 7 + (uint64_t{1} << 40));
        };
      };
      q.popDue(now, onFire(q, a));
      r.popDue(now, onFire(r, b));
      ASSERT_EQ(a, b) << w.name << " diverged at step " << step;
      ASSERT_EQ(q.size(), r.items.size()) << w.name;
      if (step % 500 == 499) {
        auto drop = [](uint64_t p) { return p % 11 == 3; };
        EXPECT_EQ(q.eraseIf(drop), size_t(std::erase_if(r.items, [&](const auto& e) { return drop(e.payload); })));
      }
    }
    EXPECT_GT(a.size(), 3000u) << w.name;
    size_t seen = 0;
    q.forEach([&](double, uint64_t) { ++seen; });
    EXPECT_EQ(seen, q.size());
  }
}

}  // namespace
