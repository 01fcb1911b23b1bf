/*
 * Starts the program at VARNOK_BIN as a child process and collects what it leaves behind.
 * runBinary builds the environment, sends the child's output to files in a temporary directory,
 * waits for the exit and reads the files into a RunResult before that directory goes. The start
 * goes through posix_spawn and waitpid, or through node under Emscripten, and both report the
 * status by the same convention. runScript sits on top: it writes the script to a file, builds the
 * command line and hands it to runBinary.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// Under node the tests start the program through node's own child processes (the WebAssembly C
// library starts none): the same arguments, environment and output files, the same exit status.
// Fields are separated by \x1f. Returns the status; 1000 + status when the timeout stopped it.
// clang-format off
EM_JS(int, vkSpawnSync, (const char* program, const char* args, const char* env, const char* out, const char* err, double stopAfter), {
  const cp = require("child_process");
  const fs = require("fs");
  const os = require("os");
  const split = (p) => { const s = UTF8ToString(p); return s.length ? s.split(String.fromCharCode(31)) : []; };
  const environment = {};
  for (const e of split(env)) { const i = e.indexOf("="); environment[e.slice(0, i)] = e.slice(i + 1); }
  const o = fs.openSync(UTF8ToString(out), "w"), e = fs.openSync(UTF8ToString(err), "w");
  const options = { env: environment, stdio: ["ignore", o, e] };
  if (stopAfter > 0) { options.timeout = stopAfter * 1000; options.killSignal = "SIGTERM"; }
  const r = cp.spawnSync(UTF8ToString(program), split(args), options);
  fs.closeSync(o); fs.closeSync(e);
  const stopped = r.error && r.error.code === "ETIMEDOUT" ? 1000 : 0;
  if (r.status !== null) return stopped + r.status;
  if (r.signal) return stopped + 128 + os.constants.signals[r.signal];
  return -1;
});
// clang-format on
#endif

extern char** environ;

namespace vktest {
namespace {

// Copies the parent's entries except those named in unsetEnv or setEnv, then appends setEnv.
// Dropping before adding keeps an old value from surviving beside the new one: with A=1 inherited
// and "A=2" set, only A=2 remains. A name in both lists ends up set.
std::vector<std::string> environment(const RunOptions& options) {
  auto named = [](const std::string& entry, const std::string& name) {
    // The size test comes first so that entry[name.size()] is in range. The '=' test demands the
    // whole name: HOME matches "HOME=/root" but not "HOMEPATH=x".
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool drop = false;
    for (const std::string& name : options.unsetEnv) drop = drop || named(entry, name);
    for (const std::string& set : options.setEnv) drop = drop || named(entry, set.substr(0, set.find('=')));
    if (!drop) env.push_back(entry);
  }
  env.insert(env.end(), options.setEnv.begin(), options.setEnv.end());
  return env;
}

#ifndef __EMSCRIPTEN__
// The result borrows the strings' own buffers, so the vector must outlive it and stay unchanged.
// The closing null is how posix_spawn finds the end of argv and of the environment.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Turns waitpid's raw word into a shell-style status: exit code 2 gives 2, and death by SIGTERM
// (15) gives 128 + 15 = 143.
int statusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}
#endif

}  // namespace

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  // A file that could not be opened inserts nothing here, so the result is the empty string and no
  // exception.
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  // Extraction skips runs of whitespace, so no word is empty. Quotes have no meaning here, and an
  // argument that contains a space cannot be written this way.
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

RunResult runBinary(const std::vector<std::string>& args, const RunOptions& options) {
  // Removed when this function returns, so both output files have to be read before that.
  TempDir capture("varnok-run");
  const std::string outPath = (capture.path / "out").string(), errPath = (capture.path / "err").string();

  std::vector<std::string> env = environment(options);
#ifdef __EMSCRIPTEN__
  auto joined = [](const std::vector<std::string>& words) {
    std::string s;
    for (std::size_t i = 0; i < words.size(); ++i) s += (i ? "\x1f" : "") + words[i];
    return s;
  };
  int code = vkSpawnSync(VARNOK_BIN, joined(args).c_str(), joined(env).c_str(), outPath.c_str(), errPath.c_str(),
                         options.stopAfter);
  RunResult r;
  // Exit codes and 128 + signal stay well below 1000, so the offset cannot be confused with them.
  // A run ended by the timeout's SIGTERM arrives as 1143 and becomes stopped with status 143.
  r.stopped = code >= 1000;
  r.status = r.stopped ? code - 1000 : code;
#else
  std::vector<std::string> argv{VARNOK_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  // Taken only once argv and env are complete, since adding a string could move the others and
  // leave these pointers dangling.
  std::vector<char*> argp = pointers(argv), envp = pointers(env);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // An empty standard input: a child that reads it gets end of file at once and does not wait on
  // the terminal.
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, VARNOK_BIN, &files, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  // posix_spawn returns the error number itself, so the message is made from rc and not from
  // errno.
  if (rc != 0) throw std::runtime_error(std::string("cannot start " VARNOK_BIN ": ") + std::strerror(rc));

  int raw = 0;
  bool stopped = false;
  if (options.stopAfter > 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.stopAfter);
    // WNOHANG makes waitpid return 0 while the child still runs, so this polls about every 10 ms
    // until it ends or the deadline passes.
    while (waitpid(pid, &raw, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid, SIGTERM);
        stopped = true;
        // Waits for the child to finish after the signal. The status is then its own exit code if
        // it handles SIGTERM, or 143 if the signal ended it.
        while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } else {
    // A signal delivered to the test process can interrupt the wait, which is then simply taken up
    // again.
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
  }

  RunResult r;
  r.status = statusOf(raw);
  r.stopped = stopped;
#endif
  r.out = readText(outPath);
  r.err = readText(errPath);
  // The bound leaves out a final "--trace" with no file after it. When the option occurs twice,
  // the later file wins.
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--trace") r.trace = readText(args[i + 1]);
  return r;
}

RunResult runScript(std::string_view script, const std::vector<std::string>& options,
                    const std::filesystem::path& dataDir) {
  TempDir dir("varnok-script");
  // The temporary stream closes at the end of this statement, so the script is fully on disk
  // before the child starts.
  std::ofstream(dir.path / "s.vks") << script;
  std::vector<std::string> args{"run",        (dir.path / "s.vks").string(),
                                "--data-dir", (dataDir.empty() ? dir.path / "data" : dataDir).string(),
                                "--trace",    (dir.path / "trace").string()};
  args.insert(args.end(), options.begin(), options.end());
  return runBinary(args);
}

}  // namespace vktest
