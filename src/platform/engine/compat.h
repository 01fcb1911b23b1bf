// The few C++20 library pieces that not every standard library we build with has yet (the
// WebAssembly toolchain's older libc++ lacks them), behind one name each. Every build includes
// this header; where the library has the piece, the name is the library's own.
//
//   vk::compat::coroutine_handle, suspend_always   <coroutine>, or <experimental/coroutine>
//   vk::compat::bitCast<To>(from)                   std::bit_cast, or a byte copy
//   vk::compat::shortestFloat(buf, end, f)          std::to_chars(float), or the same text built
//                                                   from printf's correctly rounded digits
//   vk::compat::heapBytesInUse()                    the heap's bytes in use (mallinfo2 or mallinfo)
//   vk::compat::kCanStartPrograms                   whether the platform starts other programs
//                                                   (VK_COMPAT_CAN_SPAWN for the preprocessor)
//   VK_COMPAT_THREADS                               whether threads can be started
#pragma once

#include <cstring>
#include <type_traits>
#include <version>

#if __has_include(<coroutine>)
#include <coroutine>
#define VK_COMPAT_CO_NS std
#else
#include <experimental/coroutine>
#define VK_COMPAT_CO_NS std::experimental
#endif

#ifdef __cpp_lib_bit_cast
#include <bit>
#endif
#include <charconv>

// Threads: a WebAssembly build without shared memory has none (the page's one thread runs all).
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define VK_COMPAT_THREADS 0
#else
#define VK_COMPAT_THREADS 1
#endif

// posix_spawn: absent from the WebAssembly C library (a page starts no programs).
#ifdef __EMSCRIPTEN__
#define VK_COMPAT_CAN_SPAWN 0
#else
#define VK_COMPAT_CAN_SPAWN 1
#endif

namespace vk::compat {

using VK_COMPAT_CO_NS::coroutine_handle;
using VK_COMPAT_CO_NS::suspend_always;

template <class To, class From>
To bitCast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
#ifdef __cpp_lib_bit_cast
  return std::bit_cast<To>(from);
#else
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
#endif
}

// Bytes of the heap in use (glibc's mallinfo2, or the older mallinfo where that is all there is).
long heapBytesInUse();

// std::to_chars(first, last, f) without a format: the shortest digits that read back as f, in
// fixed or scientific notation, whichever is shorter (fixed on a tie). Returns the end, or
// nullptr when the text does not fit.
char* shortestFloatPortable(char* first, char* last, float f);

inline char* shortestFloat(char* first, char* last, float f) {
#ifdef __cpp_lib_to_chars
  auto [p, ec] = std::to_chars(first, last, f);
  return ec == std::errc() ? p : nullptr;
#else
  return shortestFloatPortable(first, last, f);
#endif
}

inline constexpr bool kCanStartPrograms = VK_COMPAT_CAN_SPAWN != 0;

}  // namespace vk::compat

#undef VK_COMPAT_CO_NS
