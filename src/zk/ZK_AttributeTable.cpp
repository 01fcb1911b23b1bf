/*
 * Builds the note text of a class header; the help part appears only with useHelpBox set.
 */
#include "zk/ZK_AttributeTable.h"

namespace ZK {

std::string headerNote(const ZK_ClassHeaderAttribute& h) {
  std::string s = "header " + vk::quoteText(h.header) + (h.openClose ? " unfolded" : " folded") + " icon " +
                  vk::quoteText(h.iconName);
  if (h.useHelpBox) s += " help " + vk::quoteText(h.helpBoxText);
  return s;
}

}  // namespace ZK
