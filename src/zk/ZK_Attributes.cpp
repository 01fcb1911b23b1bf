#include "zk/ZK_Attributes.h"

#include <utility>

namespace ZK {

namespace {
// ASCII only: headers are identifiers and captions, and the result must not depend on a locale.
std::string upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  return s;
}
}  // namespace

ZK_ClassHeaderAttribute::ZK_ClassHeaderAttribute(const std::string& header, bool openClose, std::string iconName,
                                                 bool useHelpBox, std::string helpBoxText)
    : header(upper(header)),
      openClose(openClose),
      iconName(std::move(iconName)),
      useHelpBox(useHelpBox),
      helpBoxText(std::move(helpBoxText)) {}

ZK_ClassHeaderAttribute::ZK_ClassHeaderAttribute(const std::string& header, const std::string& helpBoxText)
    : ZK_ClassHeaderAttribute(header, true, "icon_v2", true, helpBoxText) {}

}  // namespace ZK
