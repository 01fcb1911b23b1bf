/*
 * Tests the simulated advert network by stepping its clock by hand and reading its trace, handlers
 * and state queries. An advert is created, given handlers, loaded and then shown; pump delivers
 * whatever has come due. The mode decides where results come from: Auto raises them on timers,
 * None fails loads, and Manual waits for report, which returns an empty string when it accepts an
 * event and an error text when it does not. The last tests exercise the queue that carries events
 * between threads.
 */
#include "platform/ads/ad_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/compat.h"

namespace {

using namespace vk;

// A network with a recorded trace and a frame clock like the headless engine's.
struct Net {
  // The trace callback copies each line, because the string_view it receives need not outlive the
  // call.
  explicit Net(AdMode mode) : net([this](std::string_view l) { lines.emplace_back(l); }, mode) {}

  // One frame is 1/60 s. The network learns the time only through pump, so nothing falls due
  // between frames.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      now += 1.0 / 60;
      net.pump(now);
    }
  }
  // Runs frames until `seconds` more have passed on the unscaled clock.
  void wait(double seconds) {
    // Repeated additions of 1/60 leave rounding errors. The small tolerance in the loop keeps
    // wait(1) at 60 frames instead of running a 61st when the sum lands just below the end.
    const double end = now + seconds;
    while (now + 1e-9 < end) frames(1);
  }
  // Keeps only raised events, not client calls, and cuts off the 10 characters of the "ads.event "
  // prefix.
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.rfind("ads.event ", 0) == 0) out.push_back(l.substr(10));
    return out;
  }
  bool traced(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

  std::vector<std::string> lines;
  double now = 0;
  // Must stay the last member. Its callback writes to lines, so lines has to be built before the
  // network and destroyed after it.
  AdNetwork net;
};

TEST(AdNetworkAuto, LoadsLandOneSecondAfterTheRequest) {
  Net n(AdMode::Auto);
  n.frames(30);  // the request happens mid-run, so the delay is measured from it
  BannerView banner = n.net.createBanner("unit-b", AdSize::Banner, AdPosition::Top);
  Interstitial inter = n.net.createInterstitial("unit-i");
  RewardedAd rewarded = n.net.createRewarded("unit-r");
  n.net.load(banner, {});
  n.net.load(inter, {});
  n.net.load(rewarded, {});
  std::optional<RewardedInterstitial> ri;
  n.net.loadRewardedInterstitial("unit-ri", {}, [&](RewardedInterstitial ad, std::optional<std::string> err) {
    EXPECT_FALSE(err);
    ri = ad;
  });
  // 59 frames are about 0.983 s after the requests, so nothing may have landed; the next frame
  // completes the second.
  n.frames(59);
  EXPECT_TRUE(n.events().empty());
  EXPECT_FALSE(n.net.isLoaded(inter));
  EXPECT_TRUE(n.net.visibleBanners().empty());
  n.frames(1);
  // All four results fall due on the same frame and come out in the order they were requested.
  EXPECT_EQ(n.events(), (std::vector<std::string>{"small-banner loaded", "interstitial loaded", "rewarded loaded",
                                                  "rewarded-interstitial loaded"}));
  EXPECT_TRUE(n.net.isLoaded(inter));
  EXPECT_TRUE(n.net.isLoaded(rewarded));
  ASSERT_TRUE(ri && *ri);
  // A loaded banner is visible at once, with no call to show.
  EXPECT_EQ(n.net.visibleBanners().size(), 1u);
}

TEST(AdNetworkAuto, ShowsCloseAndEarnOnTheirOwnClock) {
  Net n(AdMode::Auto);
  Interstitial inter = n.net.createInterstitial("i");
  RewardedAd rewarded = n.net.createRewarded("r");
  n.net.load(inter, {});
  n.net.load(rewarded, {});
  RewardedInterstitial ri;
  n.net.loadRewardedInterstitial("ri", {}, [&](RewardedInterstitial ad, std::optional<std::string>) { ri = ad; });
  n.wait(1);
  // Drops the load events so that events() holds only what the shows raise.
  n.lines.clear();

  n.net.show(inter);
  // Showing uses up the loaded advert straight away, before it closes.
  EXPECT_FALSE(n.net.isLoaded(inter));
  ASSERT_TRUE(n.net.fullScreen());
  EXPECT_EQ(n.net.fullScreen()->kind, AdKind::Interstitial);
  // Stops one frame short of the 3 s close: 179 frames without an event, then the 180th raises it.
  // The rewarded advert below gets the same check at 5 s.
  n.wait(3 - 1.0 / 60);
  EXPECT_TRUE(n.events().empty());
  n.frames(1);
  EXPECT_EQ(n.events(), std::vector<std::string>{"interstitial close"});
  EXPECT_FALSE(n.net.fullScreen());

  n.lines.clear();
  n.net.show(rewarded);
  n.wait(5 - 1.0 / 60);
  EXPECT_TRUE(n.events().empty());
  n.frames(1);
  // Earn and close share a frame, and earn must come first so that a close handler already knows
  // about the reward.
  EXPECT_EQ(n.events(), (std::vector<std::string>{"rewarded earn", "rewarded close"}));
  EXPECT_FALSE(n.net.isLoaded(rewarded));

  // The rewarded interstitial pays through the show's call and may be shown again.
  int earned = 0;
  // The same handle is shown twice without a new load. Each wait lets the 5 s show finish before
  // the next one starts.
  for (int round = 0; round < 2; ++round) {
    n.net.show(ri, [&](const AdReward&) { ++earned; });
    n.wait(5);
  }
  EXPECT_EQ(earned, 2);
}

TEST(AdNetworkAuto, AnEventMadeStaleOnTheWayIsDropped) {
  Net n(AdMode::Auto);
  Interstitial inter = n.net.createInterstitial("i");
  n.net.load(inter, {});
  n.wait(1);
  n.net.show(inter);
  // Closing by report works in Auto mode too. The show's own close is still due at 3 s, and the 4
  // s wait goes past it to prove that it is not raised a second time.
  EXPECT_EQ(n.net.report(AdKind::Interstitial, AdEvent::Closed), "");
  n.wait(4);
  EXPECT_EQ(std::count(n.lines.begin(), n.lines.end(), "ads.event interstitial close"), 1);

  // A rewarded interstitial closed by script and shown again keeps only its new show's timers.
  RewardedInterstitial ri;
  n.net.loadRewardedInterstitial("ri", {}, [&](RewardedInterstitial ad, std::optional<std::string>) { ri = ad; });
  n.wait(1);
  int earned = 0;
  n.net.show(ri, [&](const AdReward&) { ++earned; });
  n.wait(2);
  ASSERT_EQ(n.net.report(AdKind::RewardedInterstitial, AdEvent::Closed), "");
  // Both shows add to the same counter, so a leftover timer would be noticed. The second show
  // starts 2 s after the first and should earn at 7 s on that scale; the checks fall at 5.5 s,
  // with nothing earned, and at 7 s, with one reward.
  n.net.show(ri, [&](const AdReward&) { ++earned; });
  n.wait(3.5);  // past the first show's 5 s, short of the second's
  EXPECT_EQ(earned, 0);
  n.wait(1.5);
  EXPECT_EQ(earned, 1);
}

TEST(AdNetworkNone, EveryLoadFailsWithNoFill) {
  Net n(AdMode::None);
  std::vector<std::string> messages;
  auto keep = [&](const AdEventArgs& a) { messages.push_back(a.message); };
  BannerView banner = n.net.createBanner("b", AdSize::MediumRectangle, AdPosition::BottomRight);
  Interstitial inter = n.net.createInterstitial("i");
  RewardedAd rewarded = n.net.createRewarded("r");
  n.net.attach(banner, AdEvent::FailedToLoad, keep);
  n.net.attach(inter, AdEvent::FailedToLoad, keep);
  n.net.attach(rewarded, AdEvent::FailedToLoad, keep);
  n.net.load(banner, {});
  n.net.load(inter, {});
  n.net.load(rewarded, {});
  // This kind has no handle before it loads, so its failure arrives through the load callback
  // instead of an attached handler.
  n.net.loadRewardedInterstitial("ri", {}, [&](RewardedInterstitial ad, std::optional<std::string> err) {
    EXPECT_FALSE(ad);
    messages.push_back(err.value_or("(no error)"));
  });
  // One frame is enough: a failure does not wait out the one second a successful load takes.
  n.frames(1);
  EXPECT_EQ(messages, std::vector<std::string>(4, "No fill"));
  // Waits well past the normal load delay to show that no late success follows the failure.
  n.wait(10);
  EXPECT_FALSE(n.net.isLoaded(inter));
  EXPECT_TRUE(n.net.visibleBanners().empty());
}

TEST(AdNetworkManual, NothingHappensUntilTheScriptSaysSo) {
  Net n(AdMode::Manual);
  Interstitial inter = n.net.createInterstitial("i");
  n.net.load(inter, {});
  int loaded = 0, closed = 0;
  n.net.attach(inter, AdEvent::Loaded, [&](const AdEventArgs& a) {
    EXPECT_EQ(a.sender, inter.id);
    ++loaded;
  });
  n.net.attach(inter, AdEvent::Closed, [&](const AdEventArgs&) { ++closed; });
  // 30 s is far beyond Auto's load delay, and the same wait below is far beyond its 3 s close, so
  // a timer running in Manual mode would be caught.
  n.wait(30);
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(n.net.report("interstitial", "loaded"), "");
  EXPECT_EQ(loaded, 1);  // the handler has run when report returns
  n.net.show(inter);
  n.wait(30);
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(n.net.report("interstitial", "close"), "");
  EXPECT_EQ(closed, 1);
}

TEST(AdNetworkManual, EventsGoToTheNewestAdvertThatCanTakeThem) {
  Net n(AdMode::Manual);
  Interstitial first = n.net.createInterstitial("first");
  Interstitial second = n.net.createInterstitial("second");
  n.net.load(first, {});
  n.net.load(second, {});
  // Both adverts wait for a result and the newer one takes it. That leaves only the first for the
  // failure, and a third report finds no taker and gets an error text.
  ASSERT_EQ(n.net.report(AdKind::Interstitial, AdEvent::Loaded), "");
  EXPECT_TRUE(n.net.isLoaded(second));
  EXPECT_FALSE(n.net.isLoaded(first));
  ASSERT_EQ(n.net.report(AdKind::Interstitial, AdEvent::FailedToLoad, "oops"), "");  // only `first` waits
  EXPECT_EQ(n.net.report(AdKind::Interstitial, AdEvent::Loaded),
            "ad interstitial loaded: no interstitial advert is waiting for a load result");
}

TEST(AdNetworkManual, RefusesEventsThatCannotHappen) {
  struct Case {
    const char* kind;
    const char* event;
    const char* text;
    const char* error;
  };
  // Each row is a kind, an event, a text and the exact error expected. The fail-load row shows
  // that the missing text is reported ahead of the fact that no rewarded advert is waiting.
  const Case cases[] = {
      {"rewarded", "loaded", "", "ad rewarded loaded: no rewarded advert is waiting for a load result"},
      {"rewarded", "earn", "", "ad rewarded earn: no rewarded advert is showing and has not earned yet"},
      {"interstitial", "earn", "", "ad interstitial earn: a interstitial does not report earn"},
      {"small-banner", "close", "", "ad small-banner close: a small-banner does not report close"},
      {"small-banner", "leave", "", "ad small-banner leave: no small-banner advert is loaded and visible"},
      {"rewarded", "fail-load", "", "ad rewarded fail-load needs the error text (ad KIND fail-load TEXT)"},
      {"banner", "loaded", "",
       "ad: unknown advert kind \"banner\" (small-banner, large-banner, interstitial, "
       "rewarded, rewarded-interstitial)"},
      {"rewarded", "closed", "",
       "ad: unknown advert event \"closed\" (loaded, fail-load, open, earn, close, leave, "
       "fail-show, paid)"},
  };
  Net n(AdMode::Manual);
  RewardedAd rewarded = n.net.createRewarded("r");  // created, never loaded
  BannerView banner = n.net.createBanner("b", AdSize::Banner, AdPosition::Top);
  n.net.load(banner, {});
  n.net.hide(banner);
  ASSERT_EQ(n.net.report("small-banner", "loaded"), "");  // loaded but hidden: nobody can tap it
  (void)rewarded;
  for (const Case& c : cases) EXPECT_EQ(n.net.report(c.kind, c.event, c.text), c.error) << c.kind << " " << c.event;
  // Refused reports raise nothing, so the trace still holds only the event from the setup.
  EXPECT_EQ(n.events(), std::vector<std::string>{"small-banner loaded"});
}

TEST(AdNetworkManual, OneShowEarnsOnceAndEndsOnce) {
  Net n(AdMode::Manual);
  RewardedAd rewarded = n.net.createRewarded("r");
  std::vector<std::string> seen;
  // The handler copies e because the loop variable is gone by the time an event arrives. Each
  // entry is the event name followed directly by its message, hence "fail-showgone" below.
  for (AdEvent e : {AdEvent::Opening, AdEvent::EarnedReward, AdEvent::FailedToShow, AdEvent::Closed})
    n.net.attach(rewarded, e,
                 [&, e](const AdEventArgs& a) { seen.push_back(std::string(adEventName(e)) + a.message); });
  n.net.load(rewarded, {});
  ASSERT_EQ(n.net.report("rewarded", "loaded"), "");
  n.net.show(rewarded);
  EXPECT_EQ(n.net.report("rewarded", "open"), "");
  EXPECT_EQ(n.net.report("rewarded", "earn"), "");
  // A second earn in the same show is refused, while a failure after the reward is still accepted.
  // That failure ends the show, so the close that follows is refused as well.
  EXPECT_NE(n.net.report("rewarded", "earn"), "");
  EXPECT_EQ(n.net.report("rewarded", "fail-show", "gone"), "");
  EXPECT_NE(n.net.report("rewarded", "close"), "");
  EXPECT_FALSE(n.net.isLoaded(rewarded));
  n.net.show(rewarded);  // a failed show leaves nothing to show
  EXPECT_FALSE(n.net.fullScreen());
  EXPECT_EQ(seen, (std::vector<std::string>{"open", "earn", "fail-showgone"}));
}

TEST(AdNetworkHandlers, RunInOrderAndDetachByToken) {
  Net n(AdMode::Manual);
  BannerView banner = n.net.createBanner("b", AdSize::Banner, AdPosition::Top);
  std::string order;
  // Declared before its handler exists because the 's' handler captures it by reference and needs
  // the token assigned later.
  AdHandlerToken c = 0;
  n.net.attach(banner, AdEvent::Loaded, [&](const AdEventArgs&) { order += 'a'; });
  AdHandlerToken b = n.net.attach(banner, AdEvent::Loaded, [&](const AdEventArgs&) { order += 'b'; });
  AdHandlerToken self = 0;
  self = n.net.attach(banner, AdEvent::Loaded, [&](const AdEventArgs&) {
    order += 's';
    n.net.detach(self);  // detaching itself and a later one mid-event
    n.net.detach(c);
  });
  c = n.net.attach(banner, AdEvent::Loaded, [&](const AdEventArgs&) { order += 'c'; });
  // Detached before any event, so 'b' never runs.
  n.net.detach(b);
  n.net.load(banner, {});
  ASSERT_EQ(n.net.report("small-banner", "loaded"), "");
  n.net.load(banner, {});
  ASSERT_EQ(n.net.report("small-banner", "loaded"), "");
  // The first load gives "as": 's' removes 'c' before its turn in the same event. The second load
  // adds only 'a', since 's' removed itself too.
  EXPECT_EQ(order, "asa");
  // Events a kind never raises take no handler.
  EXPECT_EQ(n.net.attach(banner, AdEvent::Closed, [](const AdEventArgs&) {}), 0u);
  // An unknown advert id also gets token 0, which means that nothing was attached.
  EXPECT_EQ(n.net.attach(Interstitial{999}, AdEvent::Closed, [](const AdEventArgs&) {}), 0u);
}

TEST(AdNetworkHandlers, AThrowingHandlerIsReportedAndTheRestStillRun) {
  Net n(AdMode::Auto);
  Interstitial inter = n.net.createInterstitial("i");
  bool second = false;
  n.net.attach(inter, AdEvent::Loaded, [](const AdEventArgs&) { throw std::runtime_error("broken handler"); });
  n.net.attach(inter, AdEvent::Loaded, [&](const AdEventArgs&) { second = true; });
  n.net.load(inter, {});
  n.wait(1);
  EXPECT_TRUE(second);
  // The exception does not escape from pump; its message is written to the trace after "error ".
  EXPECT_TRUE(n.traced("error broken handler"));
}

TEST(AdNetworkBanners, HideBeforeLoadHoldsAndDestroyedViewsIgnoreCalls) {
  Net n(AdMode::Auto);
  // Both views use the same unit id, so only the handle and the size tell them apart.
  BannerView small = n.net.createBanner("u1", AdSize::Banner, AdPosition::Top);
  BannerView large = n.net.createBanner("u1", AdSize::MediumRectangle, AdPosition::BottomRight);
  n.net.load(small, {});
  n.net.load(large, {});
  // Hiding while the load is still pending must last: the view loads but stays out of sight until
  // show.
  n.net.hide(large);
  n.wait(1);
  auto visible = n.net.visibleBanners();
  ASSERT_EQ(visible.size(), 1u);
  EXPECT_EQ(visible[0].view, small);
  n.net.show(large);
  EXPECT_EQ(n.net.visibleBanners().size(), 2u);

  n.net.destroy(large);
  // Cleared after destroy, which writes a line of its own. The calls that follow use a dead handle
  // and must leave no trace.
  n.lines.clear();
  n.net.show(large);
  n.net.hide(large);
  n.net.destroy(large);
  n.net.load(large, {});
  EXPECT_TRUE(n.lines.empty());
  // Longer than the 1 s load delay, so a load accepted for the destroyed view would have appeared
  // by now.
  n.wait(2);
  visible = n.net.visibleBanners();
  ASSERT_EQ(visible.size(), 1u);
  EXPECT_EQ(visible[0].view, small);
  EXPECT_NE(n.net.report("large-banner", "leave"), "");
}

TEST(AdNetworkTrace, ClientCallsWriteTheirLines) {
  Net n(AdMode::Manual);
  n.net.initialize("app-1");
  BannerView b = n.net.createBanner("ub", AdSize::MediumRectangle, AdPosition::BottomRight);
  n.net.load(b, {});
  n.net.hide(b);
  n.net.show(b);
  n.net.destroy(b);
  Interstitial i = n.net.createInterstitial("ui");
  n.net.load(i, {});
  // Nothing has loaded at this point, yet the call is still traced; the trace records what the
  // client asked for, not whether it worked.
  n.net.show(i);
  RewardedAd r = n.net.createRewarded("ur");
  n.net.load(r, {});
  n.net.show(r);
  // The callback is empty, so the failure reported next must cope with having nobody to call.
  n.net.loadRewardedInterstitial("uri", {}, {});
  ASSERT_EQ(n.net.report("rewarded-interstitial", "fail-load", "no"), "");
  EXPECT_EQ(n.lines, (std::vector<std::string>{
                         "ads.init app-1", "ads.banner.create 300x250 ub bottom-right", "ads.banner.load 300x250",
                         "ads.banner.hide 300x250", "ads.banner.show 300x250", "ads.banner.destroy 300x250",
                         "ads.interstitial.create ui", "ads.interstitial.load", "ads.interstitial.show",
                         "ads.rewarded.create ur", "ads.rewarded.load", "ads.rewarded.show",
                         "ads.rewarded-interstitial.load uri", "ads.event rewarded-interstitial fail-load"}));
}

// Handlers must run on the thread that pumps, whatever thread raised the event.
TEST(AdNetworkThread, EventsRaisedOnTheNetworkThreadRunOnTheMainThread) {
  // The 50 requests are one frame apart, so the first is not due until frame 60, after the loop
  // ends. The loads therefore overlap, and the final second covers the last of them.
  Net n(AdMode::Auto);
  const auto mainThread = std::this_thread::get_id();
  int ran = 0;
  for (int k = 0; k < 50; ++k) {
    Interstitial inter = n.net.createInterstitial("i");
    n.net.attach(inter, AdEvent::Loaded, [&](const AdEventArgs&) {
      EXPECT_EQ(std::this_thread::get_id(), mainThread);
      // A plain int is enough only because handlers run on this thread; on another thread this
      // would be a data race.
      ++ran;
    });
    n.net.load(inter, {});
    n.frames(1);
  }
  n.wait(1);
  EXPECT_EQ(ran, 50);
}

TEST(AdNetworkThread, ManyProducersLoseNothingAndKeepTheirOrder) {
  if (!VK_COMPAT_THREADS) GTEST_SKIP() << "this build has no threads: its network raises on the one thread";
  AdHandoff queue;
  // Each event carries its producer's number as the advert id and a running count as the serial,
  // so the reader can check the order for each producer.
  constexpr int kProducers = 4, kEach = 2000;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < kEach; ++i)
        queue.push({static_cast<std::uint64_t>(p), AdEvent::Loaded, {}, static_cast<std::uint32_t>(i)});
    });
  // Holds the next serial expected from each producer. Producers may interleave freely, but a
  // lost, repeated or reordered event breaks the match.
  std::vector<int> next(kProducers, 0);
  int received = 0;
  auto drain = [&] {
    for (const RaisedEvent& e : queue.takeAll()) {
      EXPECT_EQ(e.showSerial, static_cast<std::uint32_t>(next[e.ad]++));
      ++received;
    }
  };
  while (received < kProducers * kEach / 2) drain();  // drain while the producers still push
  // Join before the last drain. Otherwise an event pushed after that drain would be missed and the
  // total would fall short of 8000.
  for (auto& t : producers) t.join();
  drain();
  EXPECT_EQ(received, kProducers * kEach);

  // The network thread's raise hands back only once the whole batch is queued.
  NetworkThread thread(queue);
  for (int round = 0; round < 100; ++round) {
    thread.raise(std::vector<RaisedEvent>(3, RaisedEvent{}));
    // Taken right after raise with no wait, so all three must already be queued. Exactly three in
    // every round also shows that takeAll leaves nothing behind.
    EXPECT_EQ(queue.takeAll().size(), 3u);
  }
}

}  // namespace
