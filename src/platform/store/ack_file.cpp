#include "platform/store/ack_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "platform/store/db_file.h"

namespace vk::store {

namespace {

// 32 bytes: a mark, the installation id, the last write's number (both little-endian), and the
// CRC-32 of the 24 bytes before it. One sector, so a write lands whole or not at all.
constexpr size_t kSize = 32;
constexpr char kMark[8] = {'v', 'k', 'a', 'c', 'k', '1', 0, 0};

void put(unsigned char* at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint64_t get(const unsigned char* at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t(at[i]) << (8 * i);
  return v;
}

}  // namespace

AckFile::AckFile(AckFile&& o) noexcept
    : last(o.last), problem(std::move(o.problem)), path(std::move(o.path)), fd_(o.fd_), created_(o.created_) {
  o.fd_ = -1;
}

AckFile& AckFile::operator=(AckFile&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    last = o.last;
    problem = std::move(o.problem);
    path = std::move(o.path);
    fd_ = o.fd_;
    created_ = o.created_;
    o.fd_ = -1;
  }
  return *this;
}

AckFile::~AckFile() {
  if (fd_ >= 0) ::close(fd_);
}

AckFile AckFile::open(const std::filesystem::path& dir) {
  AckFile f;
  f.path = dir / "prefs.ack";
  f.fd_ = ::open(f.path.c_str(), O_RDWR | O_CLOEXEC);
  if (f.fd_ < 0 && errno == ENOENT) {
    f.fd_ = ::open(f.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    f.created_ = true;
  }
  if (f.fd_ < 0) {
    f.problem = "cannot open " + f.path.string() + " (" + std::strerror(errno) +
                "): a journal cut short or foreign would go unnoticed";
    return f;
  }
  unsigned char buf[kSize + 1];
  ssize_t n = ::pread(f.fd_, buf, sizeof buf, 0);
  if (n == 0) return f;  // new, or made by a start that a crash cut short before its first record
  if (n != ssize_t(kSize) || std::memcmp(buf, kMark, sizeof kMark) != 0 || get(buf + 24, 4) != crc32_z(0L, buf, 24)) {
    f.problem = f.path.string() +
                " is damaged: this start cannot tell whether acknowledged writes are missing; it is written anew";
    return f;
  }
  f.last = Record{get(buf + 8, 8), int64_t(get(buf + 16, 8))};
  return f;
}

bool AckFile::write(Record r, bool sync) {
  if (fd_ < 0) return false;
  unsigned char buf[kSize] = {};
  std::memcpy(buf, kMark, sizeof kMark);
  put(buf + 8, r.install, 8);
  put(buf + 16, uint64_t(r.lastWrite), 8);
  put(buf + 24, crc32_z(0L, buf, 24), 4);
  if (::pwrite(fd_, buf, kSize, 0) != ssize_t(kSize)) return false;
  if (sync) {
    if (::ftruncate(fd_, kSize) != 0 || ::fdatasync(fd_) != 0) return false;
    if (created_) syncDirectory(path.parent_path());  // a new file's name, too
    created_ = false;
  }
  return true;
}

}  // namespace vk::store
