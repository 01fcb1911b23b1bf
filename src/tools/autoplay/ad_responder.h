// The ad network's side of an autoplay session with `--ads manual`: the bot answers every advert
// request and every show as a real network might, through the driver's `ad` command. Loads mostly
// fill after a random delay and now and then fail; a shown interstitial closes after a while (the
// user sometimes leaves the app first); a shown rewarded advert mostly earns and closes, sometimes
// closes early without earning, and now and then fails to show.
//
// Invariant: answers follow what the trace says was asked for and what covers the screen, so the
// responder never invents an advert. An answer that finds no advert in the state it needs (the
// game destroyed a banner it had asked for, say) is counted as stale and dropped.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/headless/driver.h"

namespace vk {

class AdResponder {
 public:
  explicit AdResponder(uint64_t seed) : rng_(seed ^ 0x5851f42d4c957f2dull) {}

  void onLine(const Trace::Line& line, double now);
  // Sends the answers that have fallen due; call between steps.
  void pump(Driver& driver);
  int stale() const { return stale_; }

 private:
  struct Answer {
    double due;
    uint64_t order;
    std::string command;  // "ad KIND EVENT [TEXT]"
  };
  double uniform() { return double(rng_() >> 11) * 0x1.0p-53; }
  void later(double due, std::string command);
  void loadAnswer(const std::string& kind, double now);

  std::mt19937_64 rng_;
  std::vector<Answer> answers_;
  uint64_t order_ = 0;
  uint64_t shows_ = 0, answeredShows_ = 0;  // show calls seen in the trace, and answered
  int stale_ = 0;
};

}  // namespace vk
