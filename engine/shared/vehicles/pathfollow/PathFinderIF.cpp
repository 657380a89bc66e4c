/*
 * Holds what a route needs whatever kind of path it follows: taking the two requested points,
 * measuring what is left and moving the shared fields to and from a stream. SetRoute hands the
 * points to the kind's ComputeRoute, whose parameters UpdateLength and GetRemainingDistance then
 * read. The derived Serialize methods call SerializeBase, and on a load CopyBaseFrom once their
 * own fields fit too.
 */
#include "engine/shared/vehicles/pathfollow/PathFinderIF.h"

#include <cmath>

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

void PathFinderIF::SetRoute(const ZVec3& start, const ZVec3& destination) {
  m_vStartPos = start;
  m_vDestPos = destination;
  // Set before ComputeRoute because not every kind places the current point there; the straight
  // line relies on this.
  m_vPos = start;
  ComputeRoute();
  // Must follow ComputeRoute, since a kind may derive the length from the new start and
  // destination parameters.
  UpdateLength();
}

float PathFinderIF::GetRemainingDistance() {
  // On a length of 200, running backwards from 0.75 to 0.25: 200 x -0.5 x -1 = 100. Past the
  // destination the result is negative.
  return GetLength() * (m_fDestPctPos - m_fPctPos) * m_fDirFactor;
}

bool PathFinderIF::SerializeBase(ISerializerStream& stream, PathFinderIF& into) {
  PathFinderIF& f = stream.IsWriting() ? *this : into;
  bool ok = SerializeKeyedFloats(stream, "m_vPos", &f.m_vPos.x, 3);
  // The call stands before `&& ok`, so the remaining fields are still read after one has failed.
  ok = SerializeKeyedFloats(stream, "m_vDir", &f.m_vDir.x, 3) && ok;
  ok = SerializeKeyedFloat(stream, "m_fPctPos", f.m_fPctPos) && ok;
  ok = SerializeKeyedFloats(stream, "m_vStartPos", &f.m_vStartPos.x, 3) && ok;
  ok = SerializeKeyedFloats(stream, "m_vDestPos", &f.m_vDestPos.x, 3) && ok;
  ok = SerializeKeyedFloat(stream, "m_fStartPctPos", f.m_fStartPctPos) && ok;
  ok = SerializeKeyedFloat(stream, "m_fDestPctPos", f.m_fDestPctPos) && ok;
  ok = SerializeKeyedFloat(stream, "m_fPathLength", f.m_fPathLength) && ok;
  ok = SerializeKeyedFloat(stream, "m_fDirFactor", f.m_fDirFactor) && ok;
  if (stream.IsWriting()) return ok;
  // Parameters outside [0, 1] or a direction factor other than +-1 would send the vehicle off
  // its path; they are refused like missing fields.
  auto parameter = [](float t) { return std::isfinite(t) && t >= 0.0f && t <= 1.0f; };
  return ok && IsFinite(f.m_vPos) && IsFinite(f.m_vDir) && IsFinite(f.m_vStartPos) &&
         IsFinite(f.m_vDestPos) && parameter(f.m_fPctPos) && parameter(f.m_fStartPctPos) &&
         parameter(f.m_fDestPctPos) && std::isfinite(f.m_fPathLength) && f.m_fPathLength >= 0.0f &&
         (f.m_fDirFactor == 1.0f || f.m_fDirFactor == -1.0f);
}

void PathFinderIF::CopyBaseFrom(const PathFinderIF& other) {
  m_vPos = other.m_vPos;
  m_vDir = other.m_vDir;
  m_fPctPos = other.m_fPctPos;
  m_vStartPos = other.m_vStartPos;
  m_vDestPos = other.m_vDestPos;
  m_fStartPctPos = other.m_fStartPctPos;
  m_fDestPctPos = other.m_fDestPctPos;
  m_fPathLength = other.m_fPathLength;
  m_fDirFactor = other.m_fDirFactor;
}

}  // namespace vq
