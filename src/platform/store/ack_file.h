// The record of acknowledged writes, DIR/prefs.ack: which installation the directory's file
// belongs to and the sequence number of the last write that `set` acknowledged. Internal to the
// store.
//
// SQLite drops the frames of a journal cut short after its last whole commit, and applies any
// journal that lies beside a file, without a word; only a record kept outside the journal tells
// what should be there. The record is rewritten in place after each commit, without a sync of
// its own: it is written after the commit's sync, so what a crash or power cut leaves of it never
// runs ahead of the journal, and a record behind the journal is harmless. At a start, where it
// may move back (a restored backup), it is synced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vk::store {

class AckFile {
 public:
  struct Record {
    uint64_t install = 0;
    int64_t lastWrite = 0;
  };

  // Opens (creating when missing) DIR/prefs.ack and reads what it holds.
  static AckFile open(const std::filesystem::path& dir);

  AckFile() = default;
  AckFile(AckFile&& o) noexcept;
  AckFile& operator=(AckFile&& o) noexcept;
  AckFile(const AckFile&) = delete;
  AckFile& operator=(const AckFile&) = delete;
  ~AckFile();

  // Replaces the record; `sync` waits until it is on the disk. False when it could not be written.
  bool write(Record r, bool sync);

  std::optional<Record> last;  // what the file held when opened: empty when new or unreadable
  std::string problem;         // why it cannot be opened or read, for an error line; else empty
  std::filesystem::path path;

 private:
  int fd_ = -1;
  bool created_ = false;  // its name still has to reach the disk
};

}  // namespace vk::store
