// ZPANEL: a window group that passes every message it is sent on to its parent group and
// answers 0 itself, so that input events sent to a panel (or bubbling through it) reach the
// group that holds it. It has no members of its own.
#pragma once

#include <cstdint>

#include "engine/zwindows/objects/ZWINGROUP.h"

namespace vq {

class ZPANEL : public ZWINGROUP {
  VQ_GEOM_CLASS(ZPANEL)

 public:
  static constexpr std::int32_t kClassConstant = 0x100037;

  // Every message goes to the parent group's HandleMessage; 0.
  int OnMessage(std::uint32_t message, std::uint32_t data) override;
};

}  // namespace vq
