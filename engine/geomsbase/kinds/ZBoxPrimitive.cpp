/*
 * Implements two box-shaped geom kinds whose whole geometry is one half size about the origin of
 * the geom's own frame. Both hand their bounds, sphere and box tests to the same helpers at the
 * top, so a change there reaches both kinds. The half size arrives from a scene array, from
 * another geom of the same kind or, for the box primitive, from a setter. UpdateBounds then has to
 * run to carry it into the base geom record; the copy methods and the setter call it themselves,
 * the scene loader methods do not.
 */
#include "engine/geomsbase/kinds/ZBoxPrimitive.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/zstdlib/math/ZGeomQuery.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

namespace {

// The radius is the half diagonal plus 1: a half size of (10, 10, 10) gives about 17.32 + 1 =
// 18.32. The record's centre is not touched.
void BoxBounds(ZBaseGeom* record, const ZVec3& halfSize) {
  record->SetSize(halfSize);
  record->SetRadius(ZVec3::Length(halfSize) + 1.0f);
}

// Containment, not contact: with half size 10 and radius 2 the centre may lie up to 8 from the
// origin on each axis. A radius above a half extent makes the limit negative, so the answer is
// false for every centre.
bool SphereInsideBox(const ZVec3& halfSize, const ZVec3& c, float r) {
  return std::fabs(c.x) <= halfSize.x - r && std::fabs(c.y) <= halfSize.y - r &&
         std::fabs(c.z) <= halfSize.z - r;
}

bool BoxOverlapsBox(const ZVec3& halfSize, const ZMat3& rotation, const ZVec3& center,
                    const ZVec3& otherHalf) {
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  // The other box is already given in this geom's frame, so this one enters the test unrotated at
  // the origin.
  return OrientedBoxesOverlap(identity, ZVec3{0.0f, 0.0f, 0.0f}, halfSize, rotation, center, otherHalf);
}

}  // namespace

ZGeomClassEntry& ZBoxPrimitive::StaticClassEntry() { return geomclass::ZBoxPrimitive; }
ZGeomClassEntry& ZPathfinderDoorMarker::StaticClassEntry() { return geomclass::ZPathfinderDoorMarker; }

bool ZBoxPrimitive::PostLoad(ISerializerStream* /*stream*/) {
  SetControlBit0(true);
  return true;
}

void ZBoxPrimitive::UpdateBounds() { BoxBounds(m_pBaseGeom, m_vHalfSize); }

bool ZBoxPrimitive::IntersectsSphere(const ZVec3& center, float radius) {
  return SphereInsideBox(m_vHalfSize, center, radius);
}

bool ZBoxPrimitive::PrimQuery3(const ZMat3& rotation, const ZVec3& center, const ZVec3& halfSize) {
  return BoxOverlapsBox(m_vHalfSize, rotation, center, halfSize);
}

void ZBoxPrimitive::CopyFrom(ZGEOM* other) {
  ZSTDOBJ::CopyFrom(other);
  // A source of another kind leaves the half size as it was; the kind test is also what makes the
  // cast below valid.
  if (other && other->IsKindOf<ZBoxPrimitive>())
    m_vHalfSize = static_cast<ZBoxPrimitive*>(other)->m_vHalfSize;
  UpdateBounds();
  SetControlBit0(true);
}

void ZBoxPrimitive::RandomPoint(ZVec3& out) {
  // The generator's draws go to z, y and x in that order.
  out.z = (2.0f * MathRandomUnit() - 1.0f) * m_vHalfSize.z;
  // A draw of 0.75 gives (1.5 - 1) × half size, halfway to the positive face. The point stays in
  // the geom's frame until the last line converts it in place.
  out.y = (2.0f * MathRandomUnit() - 1.0f) * m_vHalfSize.y;
  out.x = (2.0f * MathRandomUnit() - 1.0f) * m_vHalfSize.x;
  m_pBaseGeom->LocalToWorldPoint(out);
}

bool ZBoxPrimitive::ClampToBox(const ZVec3& localPoint, float margin, ZVec3& outPoint, ZVec3& outNormal) {
  // Indexing from x relies on ZVec3 holding x, y and z as adjacent floats in that order.
  const float* h = &m_vHalfSize.x;
  const float* p = &localPoint.x;
  float point[3], normal[3];
  for (int i = 0; i < 3; ++i) {
    // With half size 10 and margin 2 the limit is 8: a coordinate of 9 becomes 8 with normal 1,
    // and -9 becomes -8 with normal -1.
    const float limit = h[i] - margin;
    point[i] = p[i];
    normal[i] = 0.0f;
    if (p[i] > limit) {
      point[i] = limit;
      normal[i] = 1.0f;
    } else if (p[i] < -limit) {
      point[i] = -limit;
      normal[i] = -1.0f;
    }
  }
  outPoint = ZVec3{point[0], point[1], point[2]};
  outNormal = ZVec3{normal[0], normal[1], normal[2]};
  // Clamping on two axes gives a diagonal such as (1, 1, 0), scaled here to about (0.707, 0.707,
  // 0). A point inside has a zero normal, which has no direction to normalise.
  if (!ZVec3::IsZero(outNormal)) ZVec3::Normalize(outNormal);
  m_pBaseGeom->LocalToWorldPoint(outPoint);
  m_pBaseGeom->LocalToWorldDirection(outNormal);
  return true;
}

// Code that writes the public m_vHalfSize directly must call UpdateBounds itself.
void ZBoxPrimitive::SetHalfSize(const ZVec3& halfSize) {
  m_vHalfSize = halfSize;
  UpdateBounds();
}

bool ZPathfinderDoorMarker::PostLoad(ISerializerStream* /*stream*/) {
  SetControlBit0(true);
  return true;
}

void ZPathfinderDoorMarker::UpdateBounds() { BoxBounds(m_pBaseGeom, m_vHalfSize); }

bool ZPathfinderDoorMarker::IntersectsSphere(const ZVec3& center, float radius) {
  return SphereInsideBox(m_vHalfSize, center, radius);
}

bool ZPathfinderDoorMarker::PrimQuery3(const ZMat3& rotation, const ZVec3& center, const ZVec3& halfSize) {
  return BoxOverlapsBox(m_vHalfSize, rotation, center, halfSize);
}

void ZPathfinderDoorMarker::CopyBoxFrom(ZGEOM* other) {
  ZSTDOBJ::CopyFrom(other);
  if (other && other->IsKindOf<ZPathfinderDoorMarker>())
    m_vHalfSize = static_cast<ZPathfinderDoorMarker*>(other)->m_vHalfSize;
  UpdateBounds();
  SetControlBit0(true);
}

// The name has to match the one SetSceneArray compares against.
static constexpr ZSceneValue kZBoxPrimitiveValueRows[] = {
    {"m_vHalfSize", ZSceneValueType::kVec3},
};
const ZSceneValues ZBoxPrimitive::s_SceneValues{kZBoxPrimitiveValueRows, std::size(kZBoxPrimitiveValueRows)};

// The one scene value is a vector and arrives through SetSceneArray, so every single value is
// refused.
bool ZBoxPrimitive::SetSceneProperty(ISerializerStream& /*stream*/, const ZPackedItem& /*value*/) {
  return false;
}

// "m_vHalfSize".
bool ZBoxPrimitive::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                  const std::vector<ZPackedItem>& elements) {
  // The key is tested first, so elements meant for another key never reach m_vHalfSize.
  return sceneprop::Is(stream, key, "m_vHalfSize") && sceneprop::AsVec3(elements, m_vHalfSize);
}

static constexpr ZSceneValue kZPathfinderDoorMarkerValueRows[] = {
    {"m_vHalfSize", ZSceneValueType::kVec3},
};
const ZSceneValues ZPathfinderDoorMarker::s_SceneValues{kZPathfinderDoorMarkerValueRows, std::size(kZPathfinderDoorMarkerValueRows)};

bool ZPathfinderDoorMarker::SetSceneProperty(ISerializerStream& /*stream*/, const ZPackedItem& /*value*/) {
  return false;
}

// "m_vHalfSize".
bool ZPathfinderDoorMarker::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                          const std::vector<ZPackedItem>& elements) {
  return sceneprop::Is(stream, key, "m_vHalfSize") && sceneprop::AsVec3(elements, m_vHalfSize);
}

namespace {

void DescribeHalfSize(const ZVec3& h, std::string& out) {
  char text[96];
  // Each %g of a float takes at most 12 characters, so the text needs no more than 43 plus the
  // terminator. A default box appends "half=10,10,10".
  std::snprintf(text, sizeof text, "half=%g,%g,%g", double(h.x), double(h.y), double(h.z));
  out += text;
}

}  // namespace

void ZBoxPrimitive::DescribeSelf(std::string& out) const { DescribeHalfSize(m_vHalfSize, out); }

void ZPathfinderDoorMarker::DescribeSelf(std::string& out) const { DescribeHalfSize(m_vHalfSize, out); }

}  // namespace vq
