// The engine's durable preference back-end is the progress store; this only adapts one to the
// other, so the store itself stays free of the engine.
#include "platform/engine/prefs_backend.h"
#include "platform/store/pref_store.h"

namespace vk {
namespace {
class DurablePrefs final : public PrefsBackend {
 public:
  explicit DurablePrefs(std::unique_ptr<PrefStore> store) : store_(std::move(store)) {}
  int32_t get(std::string_view key, int32_t def) const override { return store_->get(key, def); }
  bool has(std::string_view key) const override { return store_->has(key); }
  void set(std::string_view key, int32_t value) override { store_->set(key, value); }
  std::vector<std::pair<std::string, int32_t>> sorted() const override { return store_->sorted(); }

 private:
  std::unique_ptr<PrefStore> store_;
};
}  // namespace

std::unique_ptr<PrefsBackend> openDurablePrefs(const std::string& dir, std::function<void(std::string_view)> trace) {
  return std::make_unique<DurablePrefs>(PrefStore::open(dir, std::move(trace)));
}
}  // namespace vk
