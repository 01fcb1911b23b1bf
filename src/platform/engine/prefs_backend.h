// What the engine needs of the preference store: the key table served from memory, writes made
// durable by the store's own means.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vk {

class PrefsBackend {
 public:
  virtual ~PrefsBackend() = default;
  virtual int32_t get(std::string_view key, int32_t def) const = 0;
  virtual bool has(std::string_view key) const = 0;
  virtual void set(std::string_view key, int32_t value) = 0;
  virtual std::vector<std::pair<std::string, int32_t>> sorted() const = 0;
};

// A store that keeps the table in memory only (tests, and runs without a data directory).
std::unique_ptr<PrefsBackend> makeMemoryPrefs();
// The durable store in DIR; problems are reported as "error ..." lines through `trace`.
std::unique_ptr<PrefsBackend> openDurablePrefs(const std::string& dir, std::function<void(std::string_view)> trace);

}  // namespace vk
