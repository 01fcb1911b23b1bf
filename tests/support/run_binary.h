// Runs the `varnok` binary the way a player or CI would, without a shell: arguments go straight
// to the program, so paths with spaces or quotes need no care. What comes back is everything a
// test may check: the exit status, standard output, standard error and the trace file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vktest {

struct RunResult {
  int status = -1;       // the exit code; 128 + N when signal N ended it (as a shell reports it)
  std::string out;       // standard output
  std::string err;       // standard error
  std::string trace;     // the file after "--trace", empty when there is none or it was not written
  bool stopped = false;  // RunOptions::stopAfter ran out and the program was asked to end
};

struct RunOptions {
  std::vector<std::string> setEnv;    // "NAME=value", added to (or replacing in) the environment
  std::vector<std::string> unsetEnv;  // names taken out of it, e.g. DISPLAY for a headless run
  double stopAfter = 0;               // > 0: SIGTERM after that many seconds, as a desktop quit
};

// Whether VARNOK_BIN runs under an emulator (a cross build's tests): slower frames, and what a
// process start reports may differ.
#ifdef VARNOK_EMULATOR
inline constexpr bool kEmulated = true;
#else
inline constexpr bool kEmulated = false;
#endif

// Whether a test may fork and kill processes of its own (a writer killed mid-write, a child with
// a file-size limit): the WebAssembly build runs in one process.
#ifdef __EMSCRIPTEN__
inline constexpr bool kCanFork = false;
#else
inline constexpr bool kCanFork = true;
#endif
#define VK_SKIP_WITHOUT_FORK() \
  if (!vktest::kCanFork) GTEST_SKIP() << "forks processes of its own; this build runs in one process"

// VARNOK_BIN with `args`.
RunResult runBinary(const std::vector<std::string>& args, const RunOptions& options = {});

// Space-separated words as an argument list, for tables of command lines ("autoplay --levels 0").
std::vector<std::string> words(std::string_view line);

// `varnok run` on `script`, written to a fresh directory as s.vks (errors name it "s.vks:LINE"),
// with a trace file and `options` after. The data directory is `dataDir` when given, so several
// runs can share what they store, and a throwaway one otherwise.
RunResult runScript(std::string_view script, const std::vector<std::string>& options = {},
                    const std::filesystem::path& dataDir = {});

// The whole of a file, empty when it cannot be read.
std::string readText(const std::filesystem::path& file);

}  // namespace vktest
