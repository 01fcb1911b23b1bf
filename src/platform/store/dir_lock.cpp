#include "platform/store/dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace vk::store {

#ifdef __EMSCRIPTEN__
namespace {
// In a browser page the tabs of one origin share one IndexedDB, and no tab can flock another: the
// page takes a Web Lock before the game starts (src/host/web/browser_pre.js) and says here how it
// went. 1 held, 0 held by another tab, 2 no Web Locks in this browser, -1 no page (node).
EM_JS(int, pageStoreLock, (), {
  var lock = typeof Module == 'undefined' ? undefined : Module.varnokStoreLock;
  return lock == 'held' ? 1 : lock == 'taken' ? 0 : lock == 'none' ? 2 : -1;
});
}  // namespace
#endif

DirLock::DirLock(DirLock&& o) noexcept
    : state(o.state), holder(std::move(o.holder)), why(std::move(o.why)), fd_(o.fd_) {
  o.fd_ = -1;
}

DirLock& DirLock::operator=(DirLock&& o) noexcept {
  if (this != &o) {
    release();
    state = o.state;
    holder = std::move(o.holder);
    why = std::move(o.why);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

void DirLock::release() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor drops the flock
  fd_ = -1;
}

DirLock DirLock::take(const std::filesystem::path& dir) {
  DirLock lock;
#ifdef __EMSCRIPTEN__
  switch (pageStoreLock()) {
    case 1:
      lock.state = State::Held;
      return lock;
    case 0:
      lock.state = State::InUse;  // the game is open in another tab or window
      return lock;
    case 2:
      lock.state = State::Held;
      lock.why = "this browser offers the page no Web Locks (they need https or localhost)";
      return lock;
    default:
      break;
  }
#endif
  const std::string file = (dir / "prefs.lock").string();
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    // A folder (or a lock file) that refuses to be written, or media with no room for one more
    // file: nothing can be saved here.
    lock.why = std::strerror(errno);
    return lock;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    if (err == EWOULDBLOCK) {
      lock.state = State::InUse;
      char buf[32] = {};
      ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
      std::string text(buf, n > 0 ? size_t(n) : 0);
      while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
      if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) lock.holder = text;
      ::close(fd);
      return lock;
    }
    // A file system without locks: nothing can keep two copies apart, but refusing to save
    // would lose more than it protects. The store says so and writes as before.
    lock.why = std::strerror(err);
  }
  std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
  lock.state = State::Held;
  lock.fd_ = fd;
  return lock;
}

}  // namespace vk::store
