// The game in a browser page: the window host's interactive play (SDL2 on the page's canvas,
// WebGL 2), its loop driven by the page's animation frames, and the phone's platform mapped onto
// the browser's (src/host/web/README.md lists what goes where).
//
// The page's script (browser_pre.js, built into varnok.js) has mounted the data directory's
// IndexedDB copy and asked for the store's lock before main runs.
#pragma once

#include <string>
#include <vector>

#include "host/headless/driver.h"

namespace vk {

// Starts play and hands the loop to the page: returns at once (the page calls back every frame),
// or with the exit status when the game cannot start (the page then shows why).
int playInBrowser(DriverOptions& options, const std::vector<std::string>& args);

}  // namespace vk
