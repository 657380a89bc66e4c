// ZExtCharObj: a text object under a class of its own; it lays out and draws as ZCHAROBJ does.
#pragma once

#include "engine/zwindows/text/ZCHAROBJ.h"

namespace vq {

class ZExtCharObj : public ZCHAROBJ {
  VQ_GEOM_CLASS(ZExtCharObj)

 public:
  static constexpr std::int32_t kClassConstant = 0x200039;
};

}  // namespace vq
