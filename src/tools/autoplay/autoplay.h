// Autoplay: a bot that plays the whole game headless, the way a player's months with it would,
// through the real input surface only: button taps (the driver's `tap`), the character kit's
// input (look, move, fire) and its player death (the driver's `die`), and the device's network.
// It reads the screen as a player does: which panels are up, what the labels say, where the
// enemies stand, whether a full-screen advert covers the screen.
//
// After every step (one decision and the frames it takes) the session's ledger checks the game's
// invariants (ledger.h); the first violation ends the run with the step, the seed and the trace
// tail. The same options give the same trace, byte for byte: `digest` in the summary fingerprints
// it, and `replayCheck` runs the session twice and compares the digests step by step.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/game_names.h"
#include "tools/autoplay/ledger.h"

namespace vk {

struct AutoplayOptions {
  GameNames names;               // the game the bot plays: its scenes, screens, keys and events
  int levels = 3;                // levels played to their end (completed or failed)
  uint64_t seed = 1;             // the engine's and the bot's random generators
  std::string adsMode = "auto";  // auto | none | manual (the bot answers as the ad network)
  bool networkFlaps = false;     // the device loses its network now and then
  std::vector<std::filesystem::path> sceneDirs;
  std::filesystem::path dataDir;  // empty: a fresh installation in a temporary folder
  std::string tracePath;          // also write the trace there (empty: nowhere)
  double dt = 1.0 / 60.0;
  double stuckSeconds = 900;         // simulated seconds without a level ending count as a fault
  bool replayCheck = false;          // play it twice and compare the traces step by step
  std::ostream* progress = nullptr;  // the progress bar (standard error), none when null
};

struct AutoplaySummary {
  Tally tally;
  uint64_t steps = 0;
  double wallSeconds = 0;
  double simSeconds = 0;   // unscaled engine clock
  double gameSeconds = 0;  // scaled game clock
  long peakRssKb = 0;
  std::vector<long> rssKbAtLevel;      // resident memory after each level's end
  std::vector<long> heapBytesAtLevel;  // the allocator's bytes in use, at the same moments
  int staleAdEvents = 0;               // manual mode: answers that found no advert in the state they need
  int networkFlaps = 0;
};

struct AutoplayResult {
  bool ok = true;
  std::string violation;  // what broke, at which step, with the seed and the trace tail
  AutoplaySummary summary;
};

AutoplayResult runAutoplay(const AutoplayOptions& options);
void printSummary(const AutoplayOptions& options, const AutoplaySummary& s, std::ostream& out);

}  // namespace vk
