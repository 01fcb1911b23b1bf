// What code under test writes to a standard stream (std::cout, std::cerr), caught at the stream:
// its buffer is swapped for a string's while the capture lives. Unlike catching the file
// descriptor, this works where descriptors cannot be redirected (WebAssembly under node).
#pragma once

#include <ostream>
#include <sstream>
#include <string>

namespace vktest {

class StreamCapture {
 public:
  explicit StreamCapture(std::ostream& stream) : stream_(stream), was_(stream.rdbuf(text_.rdbuf())) {}
  ~StreamCapture() { stream_.rdbuf(was_); }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;

  std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::ostream& stream_;
  std::streambuf* was_;
};

}  // namespace vktest
