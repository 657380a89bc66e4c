/*
 * Gives three kinds of marker volume their bounds, sphere and box tests, copying and scene values.
 * The tests and the standing bounds are shared helpers, and each class passes in its own extents.
 * The box dummy and the arrow also pass m_fRaised, which StandingBounds updates so that repeated
 * calls do not lift them again. Scene values are only stored, so UpdateBounds has to run
 * afterwards before the base geom's size and radius reflect them.
 */
#include "engine/geomsbase/kinds/ZDummy.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/zstdlib/math/ZGeomQuery.h"

namespace vq {

namespace {

// The whole sphere must fit in the box; touching it is not enough. With s.x = 10 and r = 3 the
// centre may be at most 7 from the middle on x. A radius above an extent makes the limit negative,
// so nothing passes.
bool SphereInside(const ZVec3& s, const ZVec3& c, float r) {
  return std::fabs(c.x) <= s.x - r && std::fabs(c.y) <= s.y - r && std::fabs(c.z) <= s.z - r;
}

bool BoxOverlaps(const ZVec3& s, const ZMat3& rotation, const ZVec3& center, const ZVec3& halfSize) {
  // The test runs in the dummy's own frame, where its box is unrotated and centred on the origin.
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  return OrientedBoxesOverlap(rotation, center, halfSize, identity, ZVec3{0.0f, 0.0f, 0.0f}, s);
}

// Half size s / 2, radius |s / 2| + 1, and the world position moved up so that it stands
// s.y / 2 above the placement point (`raised` is how far it stands up already).
void StandingBounds(ZGEOM* geom, const ZVec3& s, float& raised) {
  ZBaseGeom* record = geom->GetBaseGeom();
  // Only the difference is applied. Height 20 raises by 10 the first time and by 0 the next; a
  // change to 30 adds 5, and going back to 20 gives -5, which lowers it again.
  const float up = s.y * 0.5f - raised;
  if (up != 0.0f) {
    ZVec3 position;
    geom->GetWorldPosition(position);
    position.y += up;
    geom->SetWorldPosition(position);
    raised += up;
  }
  ZVec3 half;
  ZVec3::ScaleTo(half, s, 0.5f);
  record->SetSize(half);
  record->SetRadius(ZVec3::Length(half) + 1.0f);
}

}  // namespace

ZGeomClassEntry& ZDummy::StaticClassEntry() { return geomclass::ZDummy; }
ZGeomClassEntry& ZDummyArrow::StaticClassEntry() { return geomclass::ZDummyArrow; }
ZGeomClassEntry& ZDummyCylinder::StaticClassEntry() { return geomclass::ZDummyCylinder; }

void ZDummy::UpdateBounds() { StandingBounds(this, m_vSize, m_fRaised); }

bool ZDummy::IntersectsSphere(const ZVec3& center, float radius) {
  // Uses m_vSize and not the base geom's size, so a newly stored size counts even before
  // UpdateBounds.
  return SphereInside(m_vSize, center, radius);
}

bool ZDummy::PrimQuery3(const ZMat3& rotation, const ZVec3& center, const ZVec3& halfSize) {
  return BoxOverlaps(m_vSize, rotation, center, halfSize);
}

void ZDummy::CopyFrom(ZGEOM* other) {
  ZSTDOBJ::CopyFrom(other);
  // A null source or another kind hands over nothing more than the base class takes, but the
  // control bit is still set.
  if (other && other->IsKindOf<ZDummy>()) {
    auto* source = static_cast<ZDummy*>(other);
    // The copied record stands up already as far as the source does.
    m_fRaised = source->m_fRaised;
    // Has to follow the m_fRaised copy, since it runs UpdateBounds: a source of height 20 already
    // raised by 10 gives 10 - 10 = 0, while a raise of 0 would lift the copy by 10 again.
    SetDimensions(source->m_vSize);
    m_lSettings = source->m_lSettings;
  }
  SetControlBit0(true);
}

void ZDummy::SetDimensions(const ZVec3& size) {
  m_vSize = size;
  UpdateBounds();
}

// The fixed size gives a raise of 5, half size (5, 5, 5) and a radius of about 9.66.
void ZDummyArrow::UpdateBounds() { StandingBounds(this, ZVec3{kSize, kSize, kSize}, m_fRaised); }

bool ZDummyArrow::IntersectsSphere(const ZVec3& center, float radius) {
  return SphereInside(ZVec3{kSize, kSize, kSize}, center, radius);
}

bool ZDummyArrow::PrimQuery3(const ZMat3& rotation, const ZVec3& center, const ZVec3& halfSize) {
  return BoxOverlaps(ZVec3{kSize, kSize, kSize}, rotation, center, halfSize);
}

void ZDummyArrow::CopyFrom(ZGEOM* other) {
  ZSTDOBJ::CopyFrom(other);
  if (other && other->IsKindOf<ZDummyArrow>()) {
    auto* source = static_cast<ZDummyArrow*>(other);
    // The size is fixed, so no bounds update is needed here; carrying the raise over makes the
    // next one move nothing.
    m_fRaised = source->m_fRaised;
    m_lSettings = source->m_lSettings;
  }
  SetControlBit0(true);
}

void ZDummyCylinder::UpdateBounds() {
  // The height is used unhalved: a height of 10 reaches from -10 to 10 on y, the same extents as
  // in the tests below.
  const ZVec3 half{m_fRadius, m_fHeight, m_fRadius};
  m_pBaseGeom->SetSize(half);
  m_pBaseGeom->SetRadius(m_fRadius + 1.0f);
}

bool ZDummyCylinder::IntersectsSphere(const ZVec3& center, float radius) {
  // The corners of the box count too: with radius 5 and height 5, a zero-radius sphere at (5, 0,
  // 5) passes, though it is about 7.07 from the axis.
  return SphereInside(ZVec3{m_fRadius, m_fHeight, m_fRadius}, center, radius);
}

bool ZDummyCylinder::PrimQuery3(const ZMat3& rotation, const ZVec3& center, const ZVec3& halfSize) {
  return BoxOverlaps(ZVec3{m_fRadius, m_fHeight, m_fRadius}, rotation, center, halfSize);
}

void ZDummyCylinder::CopyFrom(ZGEOM* other) {
  ZSTDOBJ::CopyFrom(other);
  if (other && other->IsKindOf<ZDummyCylinder>()) {
    auto* source = static_cast<ZDummyCylinder*>(other);
    m_fHeight = source->m_fHeight;
    m_fRadius = source->m_fRadius;
    m_lSettings = source->m_lSettings;
  }
  SetControlBit0(true);
}

namespace {

// Reads into a local first, so the settings stay as they were when the key or the value does not
// fit. A negative value keeps its bits: -1 becomes 0xFFFFFFFF.
bool ReadSettings(ISerializerStream& stream, const ZPackedItem& value, std::uint32_t& settings) {
  std::int32_t v = 0;
  if (!sceneprop::Is(stream, value.key, "m_lSettings") || !sceneprop::AsInt(value, v)) return false;
  settings = std::uint32_t(v);
  return true;
}

}  // namespace

static constexpr ZSceneValue kZDummyValueRows[] = {
    {"m_lSettings", ZSceneValueType::kInt},
    {"m_vSize", ZSceneValueType::kVec3},
};
const ZSceneValues ZDummy::s_SceneValues{kZDummyValueRows, std::size(kZDummyValueRows)};

// "m_lSettings".
bool ZDummy::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  return ReadSettings(stream, value, m_lSettings);
}

// "m_vSize".
bool ZDummy::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                           const std::vector<ZPackedItem>& elements) {
  // The key is checked first, so elements meant for another value never reach m_vSize.
  return sceneprop::Is(stream, key, "m_vSize") && sceneprop::AsVec3(elements, m_vSize);
}

static constexpr ZSceneValue kZDummyArrowValueRows[] = {
    {"m_lSettings", ZSceneValueType::kInt},
};
const ZSceneValues ZDummyArrow::s_SceneValues{kZDummyArrowValueRows, std::size(kZDummyArrowValueRows)};

// "m_lSettings".
bool ZDummyArrow::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  return ReadSettings(stream, value, m_lSettings);
}

static constexpr ZSceneValue kZDummyCylinderValueRows[] = {
    {"m_lSettings", ZSceneValueType::kInt},
    {"m_fHeight", ZSceneValueType::kFloat},
    {"m_fRadius", ZSceneValueType::kFloat},
};
const ZSceneValues ZDummyCylinder::s_SceneValues{kZDummyCylinderValueRows, std::size(kZDummyCylinderValueRows)};

// "m_lSettings", "m_fHeight", "m_fRadius".
bool ZDummyCylinder::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  // False also covers a settings key with an unusable value; it then matches neither name below
  // and ends as false.
  if (ReadSettings(stream, value, m_lSettings)) return true;
  if (sceneprop::Is(stream, value.key, "m_fHeight")) return sceneprop::AsFloat(value, m_fHeight);
  if (sceneprop::Is(stream, value.key, "m_fRadius")) return sceneprop::AsFloat(value, m_fRadius);
  return false;
}

void ZDummy::DescribeSelf(std::string& out) const {
  // Three %g floats take at most 12 characters each, so the text fits with room to spare.
  char text[96];
  std::snprintf(text, sizeof text, "size=%g,%g,%g", double(m_vSize.x), double(m_vSize.y), double(m_vSize.z));
  out += text;
}

void ZDummyCylinder::DescribeSelf(std::string& out) const {
  char text[64];
  std::snprintf(text, sizeof text, "height=%g radius=%g", double(m_fHeight), double(m_fRadius));
  out += text;
}

}  // namespace vq
