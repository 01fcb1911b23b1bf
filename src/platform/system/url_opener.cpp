#include "platform/system/url_opener.h"

#include "platform/engine/compat.h"

#if VK_COMPAT_CAN_SPAWN
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#if VK_COMPAT_CAN_SPAWN
extern char** environ;
#endif

namespace vk {
namespace {

constexpr std::size_t kMaxLength = 4096;  // far beyond any store or web link; keeps argv sane

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

std::string quoted(std::string_view address) {
  std::string shown(address.substr(0, 80));
  if (address.size() > 80) shown += "...";
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
  return "\"" + shown + "\"";
}

// The first byte after the scheme must start a host: not empty, not a path or query.
bool hasHost(std::string_view rest) {
  return !rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#';
}

#if VK_COMPAT_CAN_SPAWN
bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Whether posix_spawnp will find PROGRAM, searched as it searches (a name with a slash as is, else
// each folder of PATH). Asked first because a spawn cannot always report a program that fails to
// start: where vfork is emulated by fork (qemu-user, some older C libraries) the child's failed
// exec is an exit status of 127 and the spawn itself succeeds.
bool programFound(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return isExecutableFile(program);
  const char* path = std::getenv("PATH");
  std::string_view dirs = path && *path ? path : "/bin:/usr/bin";
  while (true) {
    std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (isExecutableFile((dir.empty() ? std::string(".") : dir) + "/" + program)) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}
#endif

}  // namespace

std::string urlProblem(std::string_view address) {
  if (address.empty()) return "cannot open an empty address";
  if (address.size() > kMaxLength)
    return "cannot open " + quoted(address) + ": longer than " + std::to_string(kMaxLength) + " bytes";
  for (std::size_t i = 0; i < address.size(); ++i) {
    auto c = static_cast<unsigned char>(address[i]);
    if (c <= 0x20 || c >= 0x7f)
      return "cannot open " + quoted(address) + ": byte " + std::to_string(i) +
             " is a space, control or non-ASCII character (percent-encode it)";
  }
  if (startsWithNoCase(address, "http://")) {
    if (hasHost(address.substr(7))) return {};
  } else if (startsWithNoCase(address, "https://")) {
    if (hasHost(address.substr(8))) return {};
  } else if (startsWithNoCase(address, "market:")) {
    if (address.size() > 7) return {};
  } else {
    return "cannot open " + quoted(address) + ": only http://, https:// and market: addresses are opened";
  }
  return "cannot open " + quoted(address) + ": the address names no host or page";
}

void openUrl(const UrlOpener& opener, std::string_view address) {
  if (std::string problem = urlProblem(address); !problem.empty()) throw UrlError(problem);

  if (!opener.headless) {
#if VK_COMPAT_CAN_SPAWN
    std::string program = opener.program;
    if (!programFound(program))
      throw UrlError("cannot open " + quoted(address) + ": could not start " + program + ": " + std::strerror(ENOENT));
    std::string argument(address);
    char* argv[] = {program.data(), argument.data(), nullptr};

    // A window back-end may block signals on its threads; the opener starts with none blocked.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    int err = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (err != 0)
      throw UrlError("cannot open " + quoted(address) + ": could not start " + program + ": " + std::strerror(err));
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
#else
    // No program can be started here: the host hands addresses to its own opener instead.
    throw UrlError("cannot open " + quoted(address) + ": this platform starts no programs (" + opener.program + ")");
#endif
  }

  if (opener.trace) opener.trace("url.open " + std::string(address));
}

}  // namespace vk
