// Small pose math shared by pose solving, look-at and facial output: quaternion products and
// rotations by value, angle wrapping, and the fields of a 48-byte bone record (12 floats:
// rotation 0-3, position copy 4-6, blend frames 7, packed animation id 8 as an i32, position
// 9-11).
//
// Quaternions are (x, y, z, w) unit rotations in the engine's right-handed convention; a product
// a * b turns by b first, then by a.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZMath.h"
#include "engine/zstdlib/math/ZQuat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq::pose_math {

inline ZQuat Mul(const ZQuat& a, const ZQuat& b) {
  ZQuat out;
  ZQuat::Mul(out, a, b);
  return out;
}
inline ZQuat Conj(const ZQuat& q) { return {-q.x, -q.y, -q.z, q.w}; }
inline ZVec3 Rotate(const ZQuat& q, const ZVec3& v) {
  ZVec3 out;
  ZQuat::RotateVec(out, q, v);
  return out;
}
// The vector in the frame of q: conj(q) v q.
inline ZVec3 InvRotate(const ZQuat& q, const ZVec3& v) { return Rotate(Conj(q), v); }
inline ZVec3 Add(const ZVec3& a, const ZVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline ZVec3 Sub(const ZVec3& a, const ZVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline ZVec3 Scaled(const ZVec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
inline float Length(const ZVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
inline ZQuat Normalized(ZQuat q) {
  ZQuat::Normalize(q);
  return q;
}
inline ZQuat Slerp(const ZQuat& a, const ZQuat& b, float t) {
  ZQuat out;
  ZQuat::Slerp(out, a, b, t);
  return out;
}

// Rotations by a about the first and second axes.
inline ZQuat RotX(float a) { return {std::sin(0.5f * a), 0.0f, 0.0f, std::cos(0.5f * a)}; }
inline ZQuat RotY(float a) { return {0.0f, std::sin(0.5f * a), 0.0f, std::cos(0.5f * a)}; }

// An angle brought into -pi .. pi.
inline float WrapPi(float a) {
  if (!std::isfinite(a)) return 0.0f;
  a = std::fmod(a, kTwoPi);
  if (a > kPi) a -= kTwoPi;
  if (a < -kPi) a += kTwoPi;
  return a;
}

// The bone a standard id maps to, or -1 when the map names none below the bone count.
inline int MappedBone(const std::uint8_t* boneMap, int boneCount, int standardId) {
  const int bone = boneMap[standardId];
  return (bone == 255 || bone >= boneCount) ? -1 : bone;
}

// The bone-record fields.
inline ZQuat RecordRotation(const float* r) { return {r[0], r[1], r[2], r[3]}; }
inline ZVec3 RecordPosition(const float* r) { return {r[9], r[10], r[11]}; }
inline void SetRecordRotation(float* r, const ZQuat& q) {
  r[0] = q.x; r[1] = q.y; r[2] = q.z; r[3] = q.w;
}
inline void SetRecordPosition(float* r, const ZVec3& p) {
  r[4] = r[9] = p.x; r[5] = r[10] = p.y; r[6] = r[11] = p.z;
}
inline std::int32_t RecordPackedId(const float* r) {
  std::int32_t id;
  std::memcpy(&id, r + 8, sizeof id);
  return id;
}
inline void SetRecordPackedId(float* r, std::int32_t id) { std::memcpy(r + 8, &id, sizeof id); }

// A point (or, with isPoint false, a direction) taken into a bone's frame. While the bone pass
// runs, bone 0 holds the object's world transform as a matrix (ZMatPos layout); every other
// bone a rotation quaternion and a position.
inline ZVec3 IntoBoneFrame(const float* records, int bone, ZVec3 v, bool isPoint) {
  const float* r = records + bone * 12;
  if (bone == 0) {
    ZMatPos m;
    std::memcpy(&m, r, sizeof m);
    if (isPoint) v = Sub(v, m.pos);
    ZMat3::InvRotateVec(v, v, m.rot);
    return v;
  }
  if (isPoint) v = Sub(v, RecordPosition(r));
  return InvRotate(RecordRotation(r), v);
}

}  // namespace vq::pose_math
