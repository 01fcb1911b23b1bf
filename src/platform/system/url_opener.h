// Opening an outside address (a store page, a web page) from the game.
//
// Headless, opening an address only writes the trace line "url.open ADDRESS". Outside headless
// the address goes to the desktop's opener program (xdg-open) as its one argument, started
// directly, never through a shell, so nothing in an address is ever run as a command.
//
// Invariants:
// - Only http://, https:// and market: addresses are opened, in both modes; anything else (and an
//   address holding spaces, control or non-ASCII bytes, which must come percent-encoded) is
//   refused with UrlError and leaves no trace line. This also keeps the trace line one word.
// - The opener is not waited for: the game goes on at once, and the child is reaped in the
//   background so no zombie is left.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/engine/trace_sink.h"

namespace vk {

class UrlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct UrlOpener {
  bool headless = true;              // headless: trace only
  std::string program = "xdg-open";  // looked up on PATH outside headless
  TraceFn trace;                     // receives "url.open ADDRESS"; may be empty
};

// Empty when the address may be opened, else a sentence saying what is wrong with it.
std::string urlProblem(std::string_view address);

// Refuses a bad address or an opener that cannot be started with UrlError; on success traces
// "url.open ADDRESS".
void openUrl(const UrlOpener& opener, std::string_view address);

}  // namespace vk
