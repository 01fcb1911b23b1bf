// The package's sample component: two int fields under two toolbar tabs and a "Controller"
// header, no behaviour. It lives in the global namespace.
#pragma once

#include "zk/ZK_Behaviour.h"

class Test : public ZK::ZK_Behaviour {
 public:
  int TestObj = 0;
  int TestObj2 = 0;

  static const ZK::AttributeTable& attributes();
  static void describe(vk::ClassBuilder<Test>& c);
};
