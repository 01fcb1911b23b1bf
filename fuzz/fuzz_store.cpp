// Fuzz target: the preference store's start-up on a damaged file. The input becomes prefs.db
// (optionally with a backup: bytes after a 0xFF 0x00 0xFF marker become prefs.db.bak); the store
// must open, keep the damaged file aside, serve reads and take a write, whatever the bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/store/pref_store.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path root = [] {
    char tmpl[] = "/tmp/varnok-fuzz-store-XXXXXX";
    return fs::path(mkdtemp(tmpl));
  }();
  fs::path dir = root / "data";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string_view db = bytes, bak;
  if (auto m = bytes.find(std::string_view("\xFF\x00\xFF", 3)); m != std::string_view::npos) {
    db = bytes.substr(0, m);
    bak = bytes.substr(m + 3);
  }
  std::ofstream(dir / "prefs.db", std::ios::binary).write(db.data(), std::streamsize(db.size()));
  if (!bak.empty())
    std::ofstream(dir / "prefs.db.bak", std::ios::binary).write(bak.data(), std::streamsize(bak.size()));
  {
    auto store = vk::PrefStore::open(dir, [](std::string_view) {});
    (void)store->get("coin_collect");
    store->set("LevelPlayed", store->get("LevelPlayed") + 1);
    (void)store->sorted();
  }
  auto again = vk::PrefStore::open(dir, [](std::string_view) {});
  if (!again->has("LevelPlayed")) std::abort();  // an acknowledged write was lost
  return 0;
}
