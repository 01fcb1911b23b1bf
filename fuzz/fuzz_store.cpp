// Fuzz target: the preference store's start-up on damaged files. The input is split at each
// 0xFF 0x00 0xFF marker into prefs.db, prefs.db.bak, prefs.db-wal and prefs.ack (parts after the
// first are optional, an empty part is no file); the store must open, keep what is damaged
// aside, serve reads and take a write, whatever the bytes, and the write must be there at the
// next start.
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
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view marker("\xFF\x00\xFF", 3);
  for (const char* name : {"prefs.db", "prefs.db.bak", "prefs.db-wal", "prefs.ack"}) {
    size_t m = rest.find(marker);
    std::string_view part = rest.substr(0, m);
    if (!part.empty() || std::string_view(name) == "prefs.db")
      std::ofstream(dir / name, std::ios::binary).write(part.data(), std::streamsize(part.size()));
    if (m == std::string_view::npos) break;
    rest.remove_prefix(m + marker.size());
  }
  {
    auto store = vk::PrefStore::open(dir, [](std::string_view) {});
    (void)store->get("coin_collect");
    store->set("LevelPlayed", store->get("LevelPlayed") + 1);
    store->tick(0);
    store->tick(vk::PrefStore::kBackupEverySeconds);
    (void)store->sorted();
  }
  auto again = vk::PrefStore::open(dir, [](std::string_view) {});
  if (!again->has("LevelPlayed")) std::abort();  // an acknowledged write was lost
  return 0;
}
