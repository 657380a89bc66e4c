// Reading and writing the renderer's bone records (12 floats a bone): once composed, the
// rotation matrix rows in floats 0-8 and the position in floats 9-11. Shared by ZBones' files.
#pragma once

#include <cstring>

#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq::bone_records {

constexpr int kRecordFloats = 12;
constexpr int kRecordPositionFloat = 9;

inline ZMat3 RecordMatrix(const float* records, int bone) {
  ZMat3 m;
  std::memcpy(&m, records + kRecordFloats * bone, sizeof m);
  return m;
}

inline ZVec3 RecordPosition(const float* records, int bone) {
  const float* p = records + kRecordFloats * bone + kRecordPositionFloat;
  return {p[0], p[1], p[2]};
}

inline void SetRecordMatrix(float* records, int bone, const ZMat3& m) {
  std::memcpy(records + kRecordFloats * bone, &m, sizeof m);
}

// Bone rotation x local vector + bone position.
inline ZVec3 BonePoint(const float* records, int bone, const ZVec3& local) {
  ZVec3 out;
  ZMat3::RotateVec(out, local, RecordMatrix(records, bone));
  ZVec3::AddTo(out, RecordPosition(records, bone));
  return out;
}

inline ZVec3 NormalizedVec(ZVec3 v) {
  ZVec3::Normalize(v);
  return v;
}

inline ZVec3 CrossVec(const ZVec3& a, const ZVec3& b) {
  ZVec3 out;
  ZVec3::Cross(out, a, b);
  return out;
}

inline ZVec3 NegatedVec(ZVec3 v) {
  ZVec3::Negate(v);
  return v;
}

}  // namespace vq::bone_records
