/*
 * Plays the ad network's part in a session: trace lines queue `ad` commands with a due time, and
 * pump() hands those that have fallen due to the driver. A load request is answered from the trace
 * line alone, while a show is only counted there and settled in pump(), where the network can be
 * asked what covers the screen. Delays and outcomes come from one seeded generator, so adding or
 * reordering draws changes the rest of a run.
 */
#include "tools/autoplay/ad_responder.h"

#include <algorithm>

#include "platform/ads/ad_service.h"

namespace vk {

// The running number breaks ties between equal due times, as std::sort alone does not keep
// queueing order.
void AdResponder::later(double due, std::string command) { answers_.push_back({due, order_++, std::move(command)}); }

void AdResponder::loadAnswer(const std::string& kind, double now) {
  double due = now + 0.2 + 2 * uniform();
  later(due, uniform() < 0.85 ? "ad " + kind + " loaded" : "ad " + kind + " fail-load \"No fill\"");
}

void AdResponder::onLine(const Trace::Line& line, double now) {
  const std::string& t = line.text;
  if (t == "ads.banner.load 320x50")
    loadAnswer("small-banner", now);
  else if (t == "ads.banner.load 300x250")
    loadAnswer("large-banner", now);
  else if (t == "ads.interstitial.load")
    loadAnswer("interstitial", now);
  else if (t == "ads.rewarded.load")
    loadAnswer("rewarded", now);
  else if (t.rfind("ads.rewarded-interstitial.load ", 0) == 0)
    loadAnswer("rewarded-interstitial", now);
  else if (t == "ads.interstitial.show" || t == "ads.rewarded.show" || t == "ads.rewarded-interstitial.show")
    ++shows_;
}

void AdResponder::pump(Driver& driver) {
  Engine& e = driver.engine();
  double now = e.realTime();
  // A new show (a rewarded interstitial can be shown again): queue how it ends, if it covers the
  // screen (an interstitial that had not loaded never appears).
  std::optional<FullScreenAd> up;
  if (shows_ != answeredShows_) {
    // Marked as answered before the query, so a show that put nothing on screen is not asked about
    // again at the next pump.
    answeredShows_ = shows_;
    try {
      up = adNetwork().fullScreen();
    } catch (const std::exception&) {
    }
  }
  if (up) {
    std::string kind(adKindName(up->kind));
    // One draw picks the ending by bands: for a rewarded advert 0.15 closes early, 0.25 earns and
    // may also be paid, 0.6 just earns.
    double r = uniform();
    if (r < 0.05 && adEventAllowed(up->kind, AdEvent::FailedToShow)) {
      later(now + 0.1, "ad " + kind + " fail-show \"Ad not ready\"");
    } else if (up->kind == AdKind::Interstitial) {
      double close = now + 1 + 3 * uniform();
      if (r < 0.1 && adEventAllowed(up->kind, AdEvent::LeftApplication)) later(close - 0.5, "ad " + kind + " leave");
      later(close, "ad " + kind + " close");
    } else if (r < 0.2) {
      later(now + 1 + 2 * uniform(), "ad " + kind + " close");  // closed before the reward
    } else {
      double earn = now + 2 + 4 * uniform();
      later(earn, "ad " + kind + " earn");
      if (r < 0.3 && adEventAllowed(up->kind, AdEvent::Paid)) later(earn, "ad " + kind + " paid");
      later(earn + 0.1, "ad " + kind + " close");
    }
  }
  std::sort(answers_.begin(), answers_.end(),
            [](const Answer& a, const Answer& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
  size_t n = 0;
  while (n < answers_.size() && answers_[n].due <= now) ++n;
  std::vector<Answer> due(answers_.begin(), answers_.begin() + long(n));
  // The due answers leave the queue before they run, because a command's trace lines can come back
  // through onLine() and append to it.
  answers_.erase(answers_.begin(), answers_.begin() + long(n));
  for (const Answer& a : due) {
    try {
      driver.execute(a.command);
    } catch (const ScriptError&) {
      ++stale_;
    }
  }
}

}  // namespace vk
