/*
 * Saves the follow flag and measures signed turns between two directions, for move models to build
 * on.
 */
#include "engine/shared/vehicles/base/BaseMoveModel.h"

#include <algorithm>
#include <cmath>

#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

bool BaseMoveModel::Serialize(ISerializerStream& stream) {
  return SerializeKeyedBool(stream, "m_bMoveWithPath", m_bMoveWithPath);
}

BaseMoveModel::Turn BaseMoveModel::MeasureTurn(const ZVec3& oldDir, const ZVec3& dir, float frameSeconds) {
  // Below this a direction counts as none (2^-13).
  constexpr float kTiny = 1.0f / 8192.0f;
  const float lengths = ZVec3::Length(dir) * ZVec3::Length(oldDir);
  float angle = 0.0f;
  if (lengths >= kTiny) {
    // Rounding can push the quotient just past 1, where acos gives NaN, so it is clamped. A
    // quarter turn in 0.5 s gives about 1.57 and a rate of 3.14.
    angle = std::acos(std::clamp(ZVec3::Dot(dir, oldDir) / lengths, -1.0f, 1.0f));
    ZVec3 cross;
    ZVec3::Cross(cross, oldDir, dir);
    if (cross.y < 0.0f) angle = -angle;
  }
  return Turn{angle, frameSeconds > 0.0f ? angle / frameSeconds : 0.0f};
}

}  // namespace vq
