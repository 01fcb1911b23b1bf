// The simulated ad network behind the client (ad_client.h): what the engine, the hosts, the tools
// and the tests drive. `pump` once a frame with the unscaled clock, `report` for a scripted event,
// the mode, and the visible state (banners on screen, the full-screen advert). Game code never
// includes this header; it sees the network as an `AdClient`.
//
// Invariants:
// - Everything here runs on the main thread. Events are raised on the network's own thread into a
//   hand-off queue and handlers run only when the main thread drains it (in `pump` or `report`),
//   in the order the events were raised; `ads.event` trace lines are written just before.
// - Timing is measured on the unscaled clock (the one given to `pump`, and `setClock` for the
//   moment of a request), so the same frames give the same events. Auto mode: loads succeed 1 s
//   after the request, an interstitial closes 3 s after its show, a rewarded advert or rewarded
//   interstitial earns 5 s after its show and closes right after. None mode: every load fails
//   with "No fill" at the next pump. Manual: only `report`.
// - An event is delivered only if the advert is still in a state where it can happen; one that
//   became stale on the way (a scripted close before the timed one) is dropped silently.
// - Handles are never reused. Calls with a handle the network never gave out, or on a destroyed
//   banner view, change nothing and write no trace line.
// - Shown or failed-to-show interstitials and rewarded adverts no longer report themselves loaded;
//   a rewarded interstitial can be shown again.
// - A rewarded advert (or rewarded interstitial) closed before it earned may still report its
//   reward (networks deliver the two in either order), so a released one is kept until it has.
//   A loaded banner may report `loaded` again: a refresh.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ads/ad_client.h"
#include "platform/ads/ad_handoff.h"
#include "platform/ads/ad_types.h"
#include "platform/engine/trace_sink.h"

namespace vk {

struct VisibleBanner {
  BannerView view;
  AdSize size = AdSize::Banner;
  AdPosition position = AdPosition::Top;
  std::string unit;
};

struct FullScreenAd {
  AdKind kind = AdKind::Interstitial;
  std::uint64_t id = 0;
  std::string unit;
};

class AdNetwork final : public AdClient {
 public:
  explicit AdNetwork(TraceFn trace = {}, AdMode mode = AdMode::Auto);
  AdNetwork(const AdNetwork&) = delete;
  AdNetwork& operator=(const AdNetwork&) = delete;

  // ---- The client (ad_client.h says what each call does) ----
  void initialize(std::string_view appId) override;

  BannerView createBanner(std::string_view unit, AdSize size, AdPosition position) override;
  void load(BannerView view, const AdRequest& request) override;
  void show(BannerView view) override;
  void hide(BannerView view) override;
  void destroy(BannerView view) override;

  Interstitial createInterstitial(std::string_view unit) override;
  void load(Interstitial ad, const AdRequest& request) override;
  bool isLoaded(Interstitial ad) const override;
  void show(Interstitial ad) override;

  RewardedAd createRewarded(std::string_view unit) override;
  void load(RewardedAd ad, const AdRequest& request) override;
  bool isLoaded(RewardedAd ad) const override;
  void show(RewardedAd ad) override;

  void loadRewardedInterstitial(std::string_view unit, const AdRequest& request,
                                RewardedInterstitialLoaded completion) override;
  void show(RewardedInterstitial ad, EarnedRewardCall earned) override;

  AdHandlerToken attach(BannerView view, AdEvent event, AdHandler handler) override;
  AdHandlerToken attach(Interstitial ad, AdEvent event, AdHandler handler) override;
  AdHandlerToken attach(RewardedAd ad, AdEvent event, AdHandler handler) override;
  AdHandlerToken attach(RewardedInterstitial ad, AdEvent event, AdHandler handler) override;
  void detach(AdHandlerToken token) override;

  // A released advert's record and handlers go as soon as it can raise nothing more: at once, or
  // after its show ends, never in the middle of delivering one of its events.
  void release(Interstitial ad) override;
  void release(RewardedAd ad) override;
  void release(RewardedInterstitial ad) override;

  // ---- The simulation (engine, hosts, tools, tests) ----
  AdMode mode() const { return mode_; }
  void setMode(AdMode mode) { mode_ = mode; }

  // Once a frame, with the unscaled clock: raises what has fallen due and runs its handlers.
  void pump(double realNow);

  // A scripted event for the newest advert of KIND in a state where EVENT can happen; its handlers
  // have run when this returns. Returns an error text (empty when the event was delivered).
  std::string report(AdKind kind, AdEvent event, std::string_view text = {});
  std::string report(std::string_view kind, std::string_view event, std::string_view text = {});

  std::vector<VisibleBanner> visibleBanners() const;  // oldest view first
  std::optional<FullScreenAd> fullScreen() const;     // the advert covering the screen, if any
  bool initialized() const { return initialized_; }

  // The unscaled clock at the moment of a call (the engine's, also between frames), so delays run
  // from the request as the trace stamps it; without one, from the last pump.
  void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

  // Where an error escaping a handler goes (default: an "error TEXT" trace line); the remaining
  // handlers and events still run.
  void setErrorSink(std::function<void(std::string_view)> sink) { errorSink_ = std::move(sink); }

  // Faults a tester injects (the driver's `fault ads KIND ...`): Throw makes the next client call
  // for an advert of KIND raise (once); LoadFail makes every load of KIND fail until Ok.
  enum class Fault : std::uint8_t { Ok, Throw, LoadFail };
  void setFault(AdKind kind, Fault fault) { faults_[kind] = fault; }
  static constexpr const char* kFaultError = "the ad client failed";
  static constexpr const char* kFaultLoadError = "Load failed";

  // Sees every scripted event that was delivered (the window's advert taps, the driver's `ad`),
  // for the driver's input recording.
  std::function<void(AdKind, AdEvent, std::string_view text)> reportWatch;

 private:
  enum class State : std::uint8_t { Created, Requested, Loaded, LoadFailed, Showing, Shown, ShowFailed, Destroyed };

  struct Attachment {
    AdHandlerToken token = 0;
    AdEvent event = AdEvent::Loaded;
    AdHandler handler;
  };

  struct Ad {
    AdKind kind = AdKind::SmallBanner;
    std::string unit;
    AdPosition position = AdPosition::Top;  // banners
    State state = State::Created;
    bool everLoaded = false;  // banners: visible from the first load on
    bool hidden = false;      // banners
    std::uint32_t showSerial = 0;
    bool opened = false, earned = false, left = false, paid = false;  // of the current show
    std::vector<Attachment> handlers;
    RewardedInterstitialLoaded completion;  // rewarded interstitial: the load's call
    EarnedRewardCall earnedCall;            // rewarded interstitial: the show's call
  };

  Ad* find(std::uint64_t id, std::initializer_list<AdKind> kinds);
  const Ad* find(std::uint64_t id, std::initializer_list<AdKind> kinds) const;
  std::uint64_t create(AdKind kind, std::string_view unit);
  void requestLoad(std::uint64_t id, Ad& ad);
  void startShow(std::uint64_t id, Ad& ad);
  AdHandlerToken attachTo(std::uint64_t id, std::initializer_list<AdKind> kinds, AdEvent event, AdHandler handler);
  void schedule(double due, RaisedEvent event);
  static bool canHappen(const Ad& ad, AdEvent event);
  void raiseAndDrain(std::vector<RaisedEvent> batch);
  void deliver(const RaisedEvent& event);
  void runGuarded(const std::function<void()>& call);
  void trace(const std::string& line) const;
  void faultPoint(AdKind kind) const;  // raises when a Throw fault is armed for the kind
  void faultPoint(std::uint64_t id) const;
  void releaseId(std::uint64_t id, AdKind kind);
  void sweepReleased();
  double now() const;

  TraceFn trace_;
  AdMode mode_;
  std::function<void(std::string_view)> errorSink_;
  std::function<double()> clock_;
  double now_ = 0;  // the last pump's clock
  bool initialized_ = false;
  bool draining_ = false;
  std::uint64_t nextId_ = 1;
  AdHandlerToken nextToken_ = 1;
  std::uint64_t nextSeq_ = 0;
  // By id; erased only when released, so a handle the game still holds always resolves the same
  // way.
  std::map<std::uint64_t, Ad> ads_;
  std::vector<std::uint64_t> released_;                          // released but not yet erased
  std::map<std::pair<double, std::uint64_t>, RaisedEvent> due_;  // auto-mode events by (time, order)
  mutable std::map<AdKind, Fault> faults_;
  AdHandoff handoff_;
  NetworkThread thread_{handoff_};  // last: stops before the queue it writes to goes away
};

}  // namespace vk
