#include "engine/shared/vehicles/pathfollow/StraitLinePathFinder.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

namespace {

// The length a degenerate line takes, so that it can be divided by.
constexpr float kShortestLine = 0.1f;

}  // namespace

StraitLinePathFinder::StraitLinePathFinder() { m_vDir = ZVec3{1.0f, 0.0f, 0.0f}; }

bool StraitLinePathFinder::Serialize(ISerializerStream& stream) {
  if (stream.IsWriting()) {
    const bool ok = SerializeBase(stream, *this);
    return SerializeKeyedFloats(stream, "m_vPathDir", &m_vPathDir.x, 3) && ok && !stream.HasError();
  }
  StraitLinePathFinder loaded;
  bool ok = SerializeBase(stream, loaded);
  ok = SerializeKeyedFloats(stream, "m_vPathDir", &loaded.m_vPathDir.x, 3) && ok;
  const float dirLength = ZVec3::Length(loaded.m_vPathDir);
  // A line is walked by dividing by its length: a saved line shorter than the shortest one
  // ComputeRoute makes, or without a unit direction, is not one this follower wrote. A follower
  // saved before it was ever given a route has no length at all, and stays so.
  const bool neverRouted = loaded.m_fPathLength == 0.0f && loaded.m_fPctPos == 0.0f &&
                           loaded.m_fStartPctPos == 0.0f && loaded.m_fDestPctPos == 0.0f;
  ok = ok && std::isfinite(dirLength) && std::fabs(dirLength - 1.0f) < 1e-3f &&
       (neverRouted || loaded.m_fPathLength >= kShortestLine * 0.999f);
  if (!ok || stream.HasError()) {
    Log("vehicles: a saved straight-line path does not load: a field is missing or out of range");
    return false;
  }
  CopyBaseFrom(loaded);
  m_vPathDir = loaded.m_vPathDir;
  return true;
}

ZVec3 StraitLinePathFinder::SetParameter(float t) {
  t = Clamp01(t);
  m_fPctPos = t;
  ZVec3::AddScaled(m_vPos, m_vStartPos, m_vPathDir, t * m_fPathLength);
  return m_vPos;
}

void StraitLinePathFinder::Advance(float distance) {
  // Before a route is set the line has no length: nothing to move along.
  if (!(m_fPathLength > 0.0f)) return;
  SetParameter(distance / m_fPathLength + m_fPctPos);
}

float StraitLinePathFinder::GetParameterAhead(float distance) {
  if (!(m_fPathLength > 0.0f)) return m_fPctPos;
  return Clamp01(distance / m_fPathLength + m_fPctPos);
}

void StraitLinePathFinder::GetPointAhead(ZVec3& out, float distance) {
  distance = std::min(distance, GetRemainingDistance());
  ZVec3::AddScaled(out, m_vPos, m_vPathDir, distance);
}

void StraitLinePathFinder::GetDirectionAhead(ZVec3& out, float /*distance*/) { out = m_vPathDir; }

void StraitLinePathFinder::ComputeRoute() {
  ZVec3::Sub(m_vPathDir, m_vDestPos, m_vStartPos);
  m_fPathLength = ZVec3::Normalize(m_vPathDir);
  if (m_fPathLength < kTiny) {
    m_vPathDir = ZVec3{1.0f, 0.0f, 0.0f};
    m_fPathLength = kShortestLine;
  }
  m_vDir = m_vPathDir;
  m_fStartPctPos = 0.0f;
  m_fDestPctPos = 1.0f;
  m_fPctPos = 0.0f;
}

}  // namespace vq
