/*
 * Keeps integer preferences in an ordered in-process map behind the PrefsBackend interface, so
 * values last only as long as the returned object.
 */
#include <map>

#include "platform/engine/prefs_backend.h"

namespace vk {

namespace {
class MemoryPrefs final : public PrefsBackend {
 public:
  int32_t get(std::string_view key, int32_t def) const override {
    auto it = table_.find(key);
    return it == table_.end() ? def : it->second;
  }
  bool has(std::string_view key) const override { return table_.find(key) != table_.end(); }
  void set(std::string_view key, int32_t value) override { table_.insert_or_assign(std::string(key), value); }
  std::vector<std::pair<std::string, int32_t>> sorted() const override { return {table_.begin(), table_.end()}; }

 private:
  // The transparent std::less<> lets lookups take a string_view without building a std::string.
  std::map<std::string, int32_t, std::less<>> table_;
};
}  // namespace

std::unique_ptr<PrefsBackend> makeMemoryPrefs() { return std::make_unique<MemoryPrefs>(); }

}  // namespace vk
