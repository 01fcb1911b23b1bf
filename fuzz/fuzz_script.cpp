// Fuzz target: the driver's script reader and commands, on a fresh engine with a frame budget.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/game_names.h"
#include "host/headless/driver.h"

#ifndef VARNOK_ASSETS
#define VARNOK_ASSETS "assets"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (auto& w : [&] {
         try {
           return vk::splitWords(text);
         } catch (const vk::ScriptError&) {
           return std::vector<vk::Word>{};
         }
       }())
    (void)w;
  vk::DriverOptions o;
  o.names = vk::varnokNames();
  o.engine.sceneDirs = {VARNOK_ASSETS "/scenes"};
  o.engine.seed = 1;
  o.tracePath = "/dev/null";
  o.maxFrames = 600;  // ten seconds of game: enough to reach every scene
  try {
    vk::Driver driver(o);
    std::istringstream in(text);
    driver.run(in, "fuzz");
  } catch (const std::exception&) {
  }
  return 0;
}
