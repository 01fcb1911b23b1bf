// Waiting routines: C++ coroutines owned by a component and resumed by the engine's frame loop.
//
//   vk::Routine GuiManager::loadScene() {
//     co_await vk::waitSeconds(3.8f);          // game clock (follows the time scale)
//     co_await vk::waitRealSeconds(0.2f);      // real clock (ignores the time scale)
//     co_await vk::nextFrame();                // resumes in the next frame
//     co_await vk::endOfFrame();               // resumes after this frame has been drawn
//   }
//
// A routine runs at once up to its first wait when started. It ends when its body returns, when
// its component is destroyed (a scene change destroys those of the scene's components), or when an
// error escapes it (the engine traces the error and drops the routine).
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

#include "platform/engine/compat.h"

namespace vk {

enum class WaitKind : uint8_t { None, GameSeconds, RealSeconds, NextFrame, EndOfFrame };

struct WaitRequest {
  WaitKind kind = WaitKind::None;
  double seconds = 0;
};

class Routine {
 public:
  struct promise_type {
    WaitRequest wait;
    std::exception_ptr error;
    Routine get_return_object() { return Routine(vk::compat::coroutine_handle<promise_type>::from_promise(*this)); }
    vk::compat::suspend_always initial_suspend() noexcept { return {}; }
    vk::compat::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = vk::compat::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  Handle release() { return std::exchange(h_, {}); }
  explicit operator bool() const { return bool(h_); }

 private:
  Handle h_;
};

struct WaitAwaiter {
  WaitRequest request;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = request; }
  void await_resume() const noexcept {}
};

inline WaitAwaiter waitSeconds(double s) { return {{WaitKind::GameSeconds, s}}; }
inline WaitAwaiter waitRealSeconds(double s) { return {{WaitKind::RealSeconds, s}}; }
inline WaitAwaiter nextFrame() { return {{WaitKind::NextFrame, 0}}; }
inline WaitAwaiter endOfFrame() { return {{WaitKind::EndOfFrame, 0}}; }

}  // namespace vk
