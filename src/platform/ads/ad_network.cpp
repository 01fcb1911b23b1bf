/*
 * Simulates an ad network: client calls change a per-advert record, and outcomes arrive as events,
 * either timed in the due_ map or scripted through report. Both routes meet in raiseAndDrain,
 * which sends a batch over the network thread and the hand-off queue; deliver then checks each
 * event against the advert's current state, updates it and calls the handlers. draining_ marks
 * that delivery: while it is set, pump and report raise nothing and no record is erased. Timed
 * events come about only when pump is called.
 */
#include "platform/ads/ad_network.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace vk {
namespace {

constexpr double kLoadDelay = 1.0;          // auto: a load's result
constexpr double kInterstitialClose = 3.0;  // auto: an interstitial's close after its show
constexpr double kRewardedEarn = 5.0;       // auto: earning after the show; the close follows at once
constexpr double kClockSlack = 1e-9;        // summed frame times fall a hair short of whole seconds
constexpr const char* kNoFill = "No fill";

constexpr std::initializer_list<AdKind> kBanners{AdKind::SmallBanner, AdKind::LargeBanner};

bool isBanner(AdKind kind) { return kind == AdKind::SmallBanner || kind == AdKind::LargeBanner; }

AdSize sizeOf(AdKind kind) { return kind == AdKind::SmallBanner ? AdSize::Banner : AdSize::MediumRectangle; }

// What an event needs of an advert, for the refusal of a scripted event.
std::string_view requirement(AdKind kind, AdEvent event) {
  switch (event) {
    case AdEvent::Loaded:
    case AdEvent::FailedToLoad:
      return "waiting for a load result";
    case AdEvent::Opening:
      return "showing and not yet opened";
    case AdEvent::EarnedReward:
      return "showing and has not earned yet";
    case AdEvent::LeftApplication:
      return isBanner(kind) ? "loaded and visible" : "showing and not yet left";
    case AdEvent::Paid:
      return "showing and not yet paid";
    case AdEvent::Closed:
    case AdEvent::FailedToShow:
      return "showing";
  }
  return "?";
}

}  // namespace

AdNetwork::AdNetwork(TraceFn trace, AdMode mode) : trace_(std::move(trace)), mode_(mode) {
  // By default a handler's failure becomes a trace line. The this-> is needed because the
  // parameter trace hides the member function of that name.
  errorSink_ = [this](std::string_view what) { this->trace("error " + std::string(what)); };
}

// With a clock set, a request made between two pumps is timed from the moment of the call; the max
// keeps the result from falling behind the last pump.
double AdNetwork::now() const { return clock_ ? std::max(now_, clock_()) : now_; }

void AdNetwork::trace(const std::string& line) const {
  if (trace_) trace_(line);
}

// ---- Client operations ----

void AdNetwork::initialize(std::string_view appId) {
  initialized_ = true;
  trace("ads.init " + std::string(appId));
}

std::uint64_t AdNetwork::create(AdKind kind, std::string_view unit) {
  // Ids rise with each advert, so the order of ads_ is the order of creation; report and
  // fullScreen rely on this when they search from the back for the newest one.
  const std::uint64_t id = nextId_++;
  Ad& ad = ads_[id];
  ad.kind = kind;
  ad.unit = unit;
  return id;
}

AdNetwork::Ad* AdNetwork::find(std::uint64_t id, std::initializer_list<AdKind> kinds) {
  auto it = ads_.find(id);
  // An id of another kind gives null just as an unknown one does, so callers need a single test.
  if (it == ads_.end() || std::find(kinds.begin(), kinds.end(), it->second.kind) == kinds.end()) return nullptr;
  return &it->second;
}

const AdNetwork::Ad* AdNetwork::find(std::uint64_t id, std::initializer_list<AdKind> kinds) const {
  return const_cast<AdNetwork*>(this)->find(id, kinds);
}

// The running number breaks ties between equal due times, so events due at the same moment come
// out in the order they were scheduled.
void AdNetwork::schedule(double due, RaisedEvent event) { due_.emplace(std::pair{due, nextSeq_++}, std::move(event)); }

void AdNetwork::faultPoint(AdKind kind) const {
  auto it = faults_.find(kind);
  if (it == faults_.end() || it->second != Fault::Throw) return;
  // A Throw fault fires once: it is reset before the throw, so the next call for that kind goes
  // through. Calls that use this do so before they trace or change the advert, so a failing call
  // leaves the record as it was.
  it->second = Fault::Ok;
  throw std::runtime_error(kFaultError);
}

void AdNetwork::faultPoint(std::uint64_t id) const {
  if (auto it = ads_.find(id); it != ads_.end()) faultPoint(it->second.kind);
}

void AdNetwork::requestLoad(std::uint64_t id, Ad& ad) {
  ad.state = State::Requested;
  // Unlike Throw, LoadFail is not reset here, so it goes on failing loads of this kind, whatever
  // the mode. Failures are due at once but still wait in due_ for a pump, so the load call itself
  // never runs a handler.
  if (auto f = faults_.find(ad.kind); f != faults_.end() && f->second == Fault::LoadFail)
    return schedule(now(), {id, AdEvent::FailedToLoad, kFaultLoadError, 0});
  // In a mode that is neither Auto nor None nothing is scheduled, and the advert stays Requested
  // until a scripted event settles it. Two loads in a row in Auto schedule two results; for a
  // full-screen advert the second finds it no longer Requested and is dropped.
  if (mode_ == AdMode::Auto) schedule(now() + kLoadDelay, {id, AdEvent::Loaded, {}, 0});
  if (mode_ == AdMode::None) schedule(now(), {id, AdEvent::FailedToLoad, kNoFill, 0});
}

void AdNetwork::startShow(std::uint64_t id, Ad& ad) {
  ad.state = State::Showing;
  // The new serial marks timed events of an earlier show as stale, and clearing the flags lets an
  // advert that is shown again earn, open and pay again.
  ++ad.showSerial;
  ad.opened = ad.earned = ad.left = ad.paid = false;
  if (mode_ != AdMode::Auto) return;
  if (ad.kind == AdKind::Interstitial) {
    schedule(now() + kInterstitialClose, {id, AdEvent::Closed, {}, ad.showSerial});
  } else {
    // The earn must be scheduled before the close, as both fall due together: a show at 10 s puts
    // both at 15 s, and a close delivered first would make the timed reward stale.
    schedule(now() + kRewardedEarn, {id, AdEvent::EarnedReward, {}, ad.showSerial});
    schedule(now() + kRewardedEarn, {id, AdEvent::Closed, {}, ad.showSerial});
  }
}

BannerView AdNetwork::createBanner(std::string_view unit, AdSize size, AdPosition position) {
  // A size other than Banner is kept as the large kind, which sizeOf turns back into
  // MediumRectangle for later traces.
  const AdKind kind = size == AdSize::Banner ? AdKind::SmallBanner : AdKind::LargeBanner;
  faultPoint(kind);
  const std::uint64_t id = create(kind, unit);
  ads_[id].position = position;
  trace("ads.banner.create " + std::string(adSizeName(size)) + " " + std::string(unit) + " " +
        std::string(adPositionName(position)));
  return BannerView{id};
}

void AdNetwork::load(BannerView view, const AdRequest&) {
  Ad* ad = find(view.id, kBanners);
  if (!ad || ad->state == State::Destroyed) return;
  faultPoint(ad->kind);
  trace("ads.banner.load " + std::string(adSizeName(sizeOf(ad->kind))));
  // A reload puts the state back to Requested, yet everLoaded keeps a banner that was already on
  // screen counted as visible meanwhile.
  requestLoad(view.id, *ad);
}

void AdNetwork::show(BannerView view) {
  Ad* ad = find(view.id, kBanners);
  if (!ad || ad->state == State::Destroyed) return;
  faultPoint(ad->kind);
  trace("ads.banner.show " + std::string(adSizeName(sizeOf(ad->kind))));
  ad->hidden = false;
}

void AdNetwork::hide(BannerView view) {
  Ad* ad = find(view.id, kBanners);
  if (!ad || ad->state == State::Destroyed) return;
  faultPoint(ad->kind);
  trace("ads.banner.hide " + std::string(adSizeName(sizeOf(ad->kind))));
  ad->hidden = true;
}

void AdNetwork::destroy(BannerView view) {
  Ad* ad = find(view.id, kBanners);
  if (!ad || ad->state == State::Destroyed) return;
  faultPoint(ad->kind);
  trace("ads.banner.destroy " + std::string(adSizeName(sizeOf(ad->kind))));
  // The record stays in the map, so later calls find it Destroyed and return, and pending events
  // are refused by canHappen.
  ad->state = State::Destroyed;
  // If a handler destroys its own banner, this also silences the handlers after it, since deliver
  // looks each one up again before calling it.
  ad->handlers.clear();
}

Interstitial AdNetwork::createInterstitial(std::string_view unit) {
  faultPoint(AdKind::Interstitial);
  trace("ads.interstitial.create " + std::string(unit));
  return Interstitial{create(AdKind::Interstitial, unit)};
}

void AdNetwork::load(Interstitial handle, const AdRequest&) {
  Ad* ad = find(handle.id, {AdKind::Interstitial});
  if (!ad) return;
  faultPoint(ad->kind);
  trace("ads.interstitial.load");
  // A load during a show is traced but otherwise ignored: going back to Requested would make
  // canHappen refuse the show's own close.
  if (ad->state != State::Showing) requestLoad(handle.id, *ad);
}

bool AdNetwork::isLoaded(Interstitial handle) const {
  const Ad* ad = find(handle.id, {AdKind::Interstitial});
  // Even this query can throw, and it uses up a pending Throw fault.
  if (ad) faultPoint(ad->kind);
  return ad && ad->state == State::Loaded;
}

void AdNetwork::show(Interstitial handle) {
  Ad* ad = find(handle.id, {AdKind::Interstitial});
  if (!ad) return;
  faultPoint(ad->kind);
  trace("ads.interstitial.show");
  // Leaves the Loaded state, so a second call while the advert is showing starts nothing and the
  // serial of the running show stays valid.
  if (ad->state == State::Loaded) startShow(handle.id, *ad);
}

RewardedAd AdNetwork::createRewarded(std::string_view unit) {
  faultPoint(AdKind::Rewarded);
  trace("ads.rewarded.create " + std::string(unit));
  return RewardedAd{create(AdKind::Rewarded, unit)};
}

void AdNetwork::load(RewardedAd handle, const AdRequest&) {
  Ad* ad = find(handle.id, {AdKind::Rewarded});
  if (!ad) return;
  faultPoint(ad->kind);
  trace("ads.rewarded.load");
  if (ad->state != State::Showing) requestLoad(handle.id, *ad);
}

bool AdNetwork::isLoaded(RewardedAd handle) const {
  const Ad* ad = find(handle.id, {AdKind::Rewarded});
  if (ad) faultPoint(ad->kind);
  return ad && ad->state == State::Loaded;
}

void AdNetwork::show(RewardedAd handle) {
  Ad* ad = find(handle.id, {AdKind::Rewarded});
  if (!ad) return;
  faultPoint(ad->kind);
  trace("ads.rewarded.show");
  if (ad->state == State::Loaded) startShow(handle.id, *ad);
}

void AdNetwork::loadRewardedInterstitial(std::string_view unit, const AdRequest&,
                                         RewardedInterstitialLoaded completion) {
  faultPoint(AdKind::RewardedInterstitial);
  trace("ads.rewarded-interstitial.load " + std::string(unit));
  const std::uint64_t id = create(AdKind::RewardedInterstitial, unit);
  Ad& ad = ads_[id];
  // The caller learns the new id only through this completion: deliver passes it a handle on
  // success, or an empty handle and the error text on failure.
  ad.completion = std::move(completion);
  requestLoad(id, ad);
}

void AdNetwork::show(RewardedInterstitial handle, EarnedRewardCall earned) {
  Ad* ad = find(handle.id, {AdKind::RewardedInterstitial});
  if (!ad) return;
  faultPoint(ad->kind);
  trace("ads.rewarded-interstitial.show");
  // Only a loaded one is handed to the game; it may be shown again after a close or a failure.
  if (ad->state != State::Loaded && ad->state != State::Shown && ad->state != State::ShowFailed) return;
  // Stored only after the state test, so a refused show leaves the reward call of the running one
  // in place.
  ad->earnedCall = std::move(earned);
  startShow(handle.id, *ad);
}

AdHandlerToken AdNetwork::attachTo(std::uint64_t id, std::initializer_list<AdKind> kinds, AdEvent event,
                                   AdHandler handler) {
  Ad* ad = find(id, kinds);
  if (ad) faultPoint(ad->kind);
  if (!ad || !handler || !adEventAllowed(ad->kind, event)) return 0;
  if (ad->kind == AdKind::RewardedInterstitial && event == AdEvent::EarnedReward) return 0;
  const AdHandlerToken token = nextToken_++;
  ad->handlers.push_back({token, event, std::move(handler)});
  return token;
}

AdHandlerToken AdNetwork::attach(BannerView v, AdEvent e, AdHandler h) {
  return attachTo(v.id, kBanners, e, std::move(h));
}
AdHandlerToken AdNetwork::attach(Interstitial a, AdEvent e, AdHandler h) {
  return attachTo(a.id, {AdKind::Interstitial}, e, std::move(h));
}
AdHandlerToken AdNetwork::attach(RewardedAd a, AdEvent e, AdHandler h) {
  return attachTo(a.id, {AdKind::Rewarded}, e, std::move(h));
}
AdHandlerToken AdNetwork::attach(RewardedInterstitial a, AdEvent e, AdHandler h) {
  return attachTo(a.id, {AdKind::RewardedInterstitial}, e, std::move(h));
}

void AdNetwork::detach(AdHandlerToken token) {
  if (token == 0) return;
  // A token does not tell which advert it belongs to, so the records are searched in turn; tokens
  // are unique across adverts, so the first match ends the search.
  for (auto& [id, ad] : ads_) {
    auto it =
        std::find_if(ad.handlers.begin(), ad.handlers.end(), [&](const Attachment& a) { return a.token == token; });
    if (it != ad.handlers.end()) {
      ad.handlers.erase(it);
      return;
    }
  }
}

// ---- Simulation ----

bool AdNetwork::canHappen(const Ad& ad, AdEvent event) {
  // The one gate for both routes: report uses it to pick an advert, and deliver asks again because
  // an earlier event or handler of the same batch may have changed the state.
  if (ad.state == State::Destroyed || !adEventAllowed(ad.kind, event)) return false;
  const bool showing = ad.state == State::Showing;
  switch (event) {
    case AdEvent::Loaded:
      // A loaded banner may report Loaded again without a new request; the other kinds need a
      // fresh load first.
      return ad.state == State::Requested || (isBanner(ad.kind) && ad.state == State::Loaded);
    case AdEvent::FailedToLoad:
      return ad.state == State::Requested;
    case AdEvent::Opening:
      return showing && !ad.opened;
    case AdEvent::EarnedReward:
      // Shown is accepted so that a scripted reward can follow the close; the earned flag limits
      // it to one per show.
      return (showing || ad.state == State::Shown) && !ad.earned;
    case AdEvent::LeftApplication:
      // Asks everLoaded rather than the state, so a banner still counts while a reload is pending
      // or after one has failed.
      return isBanner(ad.kind) ? ad.everLoaded && !ad.hidden : showing && !ad.left;
    case AdEvent::Paid:
      return showing && !ad.paid;
    case AdEvent::Closed:
    case AdEvent::FailedToShow:
      return showing;
  }
  return false;
}

void AdNetwork::pump(double realNow) {
  // Time only moves forward: a smaller realNow leaves now_ unchanged.
  now_ = std::max(now_, realNow);
  if (draining_) return;  // a handler that pumps: what is due waits for the next frame
  std::vector<RaisedEvent> batch;
  // Ten frames of 0.1 s add up to 0.9999999999999999; without the slack, an event due at 1.0 would
  // wait one frame more.
  while (!due_.empty() && due_.begin()->first.first <= now_ + kClockSlack) {
    // Events are taken out before delivery, so whatever a handler schedules, even for right now,
    // waits for a later pump.
    batch.push_back(std::move(due_.begin()->second));
    due_.erase(due_.begin());
  }
  raiseAndDrain(std::move(batch));
}

std::string AdNetwork::report(AdKind kind, AdEvent event, std::string_view text) {
  const std::string what = "ad " + std::string(adKindName(kind)) + " " + std::string(adEventName(event));
  // A nested raiseAndDrain would clear draining_ and sweep records while the outer deliver still
  // holds a reference to one.
  if (draining_) return what + ": refused while the network is delivering an event";
  if (!adEventAllowed(kind, event))
    return what + ": a " + std::string(adKindName(kind)) + " does not report " + std::string(adEventName(event));
  const bool failure = event == AdEvent::FailedToLoad || event == AdEvent::FailedToShow;
  if (failure && text.empty())
    return what + " needs the error text (ad KIND " + std::string(adEventName(event)) + " TEXT)";
  // Newest first: with interstitials 4 and 7 both showing, a scripted close goes to 7; if only 4
  // is showing, it goes to 4.
  for (auto it = ads_.rbegin(); it != ads_.rend(); ++it) {
    if (it->second.kind != kind || !canHappen(it->second, event)) continue;
    // Serial 0 ties the event to no show, so deliver skips its two staleness tests.
    raiseAndDrain({RaisedEvent{it->first, event, failure ? std::string(text) : std::string(), 0}});
    // Runs after the handlers have finished; text given with an event that is not a failure is
    // dropped.
    if (reportWatch) reportWatch(kind, event, failure ? text : std::string_view());
    return {};
  }
  return what + ": no " + std::string(adKindName(kind)) + " advert is " + std::string(requirement(kind, event));
}

std::string AdNetwork::report(std::string_view kind, std::string_view event, std::string_view text) {
  const auto k = parseAdKind(kind);
  if (!k)
    return "ad: unknown advert kind \"" + std::string(kind) +
           "\" (small-banner, large-banner, interstitial, rewarded, rewarded-interstitial)";
  const auto e = parseAdEvent(event);
  if (!e)
    return "ad: unknown advert event \"" + std::string(event) +
           "\" (loaded, fail-load, open, earn, close, leave, fail-show, paid)";
  return report(*k, *e, text);
}

void AdNetwork::raiseAndDrain(std::vector<RaisedEvent> batch) {
  if (batch.empty()) return;
  thread_.raise(std::move(batch));
  draining_ = true;
  // Exceptions from handlers are caught in runGuarded, so they do not skip the reset below; with
  // draining_ left set, pump and report would do nothing from then on.
  for (const RaisedEvent& event : handoff_.takeAll()) deliver(event);
  draining_ = false;
  sweepReleased();
}

void AdNetwork::release(Interstitial ad) { releaseId(ad.id, AdKind::Interstitial); }
void AdNetwork::release(RewardedAd ad) { releaseId(ad.id, AdKind::Rewarded); }
void AdNetwork::release(RewardedInterstitial ad) { releaseId(ad.id, AdKind::RewardedInterstitial); }

void AdNetwork::releaseId(std::uint64_t id, AdKind kind) {
  if (!find(id, {kind})) return;
  // A repeated release of the same advert adds no second entry. During delivery the id is only
  // noted, and the sweep at the end of raiseAndDrain deals with it.
  if (std::find(released_.begin(), released_.end(), id) == released_.end()) released_.push_back(id);
  if (!draining_) sweepReleased();
}

// Events of an erased advert that are still on their way find no record and are dropped, as a
// stale event is.
void AdNetwork::sweepReleased() {
  if (draining_) return;
  // Returning true takes the id off the waiting list, while false keeps it for a later sweep.
  std::erase_if(released_, [&](std::uint64_t id) {
    auto it = ads_.find(id);
    if (it == ads_.end()) return true;
    const Ad& ad = it->second;
    // A showing advert keeps its record so that its close can still reach the handlers.
    if (ad.state == State::Showing) return false;
    // Closed without a reward so far: the record is kept because a scripted reward may still
    // follow.
    if (ad.state == State::Shown && !ad.earned && adEventAllowed(ad.kind, AdEvent::EarnedReward)) return false;
    ads_.erase(it);
    return true;
  });
}

// Contains each call on its own, so one failing handler stops neither the handlers after it nor
// the rest of the batch.
void AdNetwork::runGuarded(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    errorSink_(e.what());
  } catch (...) {
    errorSink_("unknown error in an advert handler");
  }
}

void AdNetwork::deliver(const RaisedEvent& raised) {
  auto found = ads_.find(raised.ad);
  if (found == ads_.end()) return;
  Ad& ad = found->second;  // map nodes stay put while handlers create adverts
  if (!canHappen(ad, raised.event)) return;
  // Say a rewarded interstitial is shown at 0 s, closed by script at 2 s and shown again at 3 s.
  // The first show's close, due at 5 s, carries serial 1 while the advert is at 2, so it is
  // dropped, and the second show runs on to 8 s.
  if (raised.showSerial != 0 && raised.showSerial != ad.showSerial) return;
  // Only a scripted reward comes after the close; a timed one that the close overtook is stale.
  if (raised.showSerial != 0 && raised.event == AdEvent::EarnedReward && ad.state != State::Showing) return;

  // The state changes before any handler runs, so a handler for Loaded already sees isLoaded
  // return true and can show the advert at once.
  switch (raised.event) {
    case AdEvent::Loaded:
      ad.state = State::Loaded;
      ad.everLoaded = true;
      break;
    case AdEvent::FailedToLoad:
      ad.state = State::LoadFailed;
      break;
    case AdEvent::Opening:
      ad.opened = true;
      break;
    case AdEvent::EarnedReward:
      ad.earned = true;
      break;
    case AdEvent::LeftApplication:
      ad.left = true;
      break;
    case AdEvent::Paid:
      ad.paid = true;
      break;
    case AdEvent::Closed:
      ad.state = State::Shown;
      break;
    case AdEvent::FailedToShow:
      ad.state = State::ShowFailed;
      break;
  }
  trace("ads.event " + std::string(adKindName(ad.kind)) + " " + std::string(adEventName(raised.event)));

  AdEventArgs args;
  args.kind = ad.kind;
  args.event = raised.event;
  args.sender = raised.ad;
  args.message = raised.message;

  if (ad.kind == AdKind::RewardedInterstitial) {
    if (raised.event == AdEvent::Loaded && ad.completion) {
      auto call = ad.completion;
      runGuarded([&] { call(RewardedInterstitial{raised.ad}, std::nullopt); });
    } else if (raised.event == AdEvent::FailedToLoad && ad.completion) {
      auto call = ad.completion;
      runGuarded([&] { call(RewardedInterstitial{}, raised.message); });
      released_.push_back(raised.ad);  // the game never got its handle: nothing can reach it again
    } else if (raised.event == AdEvent::EarnedReward && ad.earnedCall) {
      // A reward that follows the close finds the advert ready to be shown again, so the call may
      // itself show it and replace earnedCall; the copy keeps the running function alive.
      auto call = ad.earnedCall;
      runGuarded([&] { call(args.reward); });
    }
  }

  // Handlers may attach or detach while this runs: take the list as it stands, and skip any that
  // were detached by an earlier one.
  std::vector<Attachment> listeners;
  for (const Attachment& a : ad.handlers)
    if (a.event == raised.event) listeners.push_back(a);
  for (const Attachment& a : listeners) {
    // Looked up by token, because a detach shifts the positions of the remaining entries.
    const bool attached =
        std::any_of(ad.handlers.begin(), ad.handlers.end(), [&](const Attachment& b) { return b.token == a.token; });
    if (attached) runGuarded([&] { a.handler(args); });
  }
}

std::vector<VisibleBanner> AdNetwork::visibleBanners() const {
  std::vector<VisibleBanner> out;
  for (const auto& [id, ad] : ads_)
    if (isBanner(ad.kind) && ad.state != State::Destroyed && ad.everLoaded && !ad.hidden)
      out.push_back({BannerView{id}, sizeOf(ad.kind), ad.position, ad.unit});
  return out;
}

std::optional<FullScreenAd> AdNetwork::fullScreen() const {
  // If several adverts are showing, the newest one is reported.
  for (auto it = ads_.rbegin(); it != ads_.rend(); ++it)
    if (it->second.state == State::Showing) return FullScreenAd{it->second.kind, it->first, it->second.unit};
  return std::nullopt;
}

}  // namespace vk
