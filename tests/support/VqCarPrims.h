// The small car the vehicle scenes share, as a prim description for the tool's parser: a
// skeleton of ROOT, BODY and the four wheel bones (x = +-80, front z 120, back z -130, centres
// 30 up, radius 30) and a box shell on it. A caller may add bones after the wheels.
#pragma once

#include <string>

namespace vq::test {

inline std::string CarPrimDescription(const std::string& extraBones = {}) {
  return R"(bones CarBones {
  bone ROOT - 0,0,0 0
  bone BODY ROOT 0,60,0 50
  bone WHEEL_FRONT_LEFT ROOT -80,30,120 30
  bone WHEEL_FRONT_RIGHT ROOT 80,30,120 30
  bone WHEEL_BACK_LEFT ROOT -80,30,-130 30
  bone WHEEL_BACK_RIGHT ROOT 80,30,-130 30
)" + extraBones +
         R"(}
mesh CarShell material 1 {
  cuboid -90,20,-160 90,100,160
}
model Car bones CarBones {
  sub CarShell
}
)";
}

}  // namespace vq::test
