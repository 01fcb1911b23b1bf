#include "zk/ZK_AttributeTable.h"

namespace ZK {

std::string headerNote(const ZK_ClassHeaderAttribute& h) {
  std::string s = "header " + vk::quoteText(h.header) + (h.openClose ? " unfolded" : " folded") +
                  " icon " + vk::quoteText(h.iconName);
  if (h.useHelpBox) s += " help " + vk::quoteText(h.helpBoxText);
  return s;
}

void attachTable(vk::ClassInfo& info, const AttributeTable& table) {
  for (const AttributeUse& u : table.uses()) {
    if (!u.member.empty() && !info.field(u.member))
      throw std::logic_error("attribute on " + info.name + "." + u.member + ": no such field");
    if (const auto* h = std::any_cast<ZK_ClassHeaderAttribute>(&u.record)) info.notes.push_back(headerNote(*h));
    info.attributes.push_back(u);
  }
}

}  // namespace ZK
