#include "platform/engine/compat.h"

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vk::compat {

long heapBytesInUse() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  return long(mallinfo2().uordblks);
#else
  return long(mallinfo().uordblks);
#endif
}

char* shortestFloatPortable(char* first, char* last, float f) {
  std::string out;
  if (std::isnan(f)) {
    out = std::signbit(f) ? "-nan" : "nan";
  } else if (std::isinf(f)) {
    out = f < 0 ? "-inf" : "inf";
  } else if (f == 0) {
    out = std::signbit(f) ? "-0" : "0";
  } else {
    // The fewest significant digits that read back as the same float; printf rounds correctly,
    // so the first precision that round-trips gives the digits nearest the value.
    char sci[32];
    for (int precision = 0; precision <= 9; ++precision) {
      std::snprintf(sci, sizeof sci, "%.*e", precision, double(f));
      if (std::strtof(sci, nullptr) == f) break;
    }
    // sci is [-]d[.ddd]e(+|-)xx: split into sign, digits and decimal exponent.
    std::string s = sci;
    bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    std::size_t e = s.find('e');
    int exponent = std::atoi(s.c_str() + e + 1);
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
      if (s[i] != '.') digits += s[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string scientific = digits.substr(0, 1);
    if (digits.size() > 1) scientific += "." + digits.substr(1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    scientific += exp;

    std::string fixed;
    int n = int(digits.size());
    if (exponent >= n - 1) {
      // A whole number in fixed notation is written exactly (as many digits as the padded
      // shortest digits, so the choice of notation is the same).
      char whole[64];
      std::snprintf(whole, sizeof whole, "%.0f", std::fabs(double(f)));
      fixed = whole;
    } else if (exponent >= 0) {
      fixed = digits.substr(0, std::size_t(exponent + 1)) + "." + digits.substr(std::size_t(exponent + 1));
    } else {
      fixed = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    }
    out = (negative ? "-" : "") + (fixed.size() <= scientific.size() ? fixed : scientific);
  }
  if (out.size() > std::size_t(last - first)) return nullptr;
  std::memcpy(first, out.data(), out.size());
  return first + out.size();
}

}  // namespace vk::compat
