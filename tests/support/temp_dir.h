// A fresh directory per test, removed afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vktest {

struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string& stem = "varnok-test") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    // mkdtemp overwrites the X's in place, so it needs tmpl's writable buffer, and creates the
    // directory.
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // With an error code, a failed removal is ignored and does not throw from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

}  // namespace vktest
