/*
 * Turns the corners or box of a movement guide into a world-space frame that the player's movement
 * can measure against. Scene values fill the kind and corners first; OnInitStage1 then checks
 * them, calls BuildFrame and enters the guide in the scene's list. BuildFrame works from the
 * corners for walls, ledges, ladders and drain pipes and from the box for the other kinds, and
 * sets origin, axes, extents, end points and clearance flags. Queries in the guide's frame read
 * those stored results and need BuildFrame to have run, while ClampToBox and GetWorldNormal ask
 * the geom for its present transform.
 */
#include "velmor3/background/guides/ZWQ3VelmorMovementGuide.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

namespace geomclass {

ZGeomClassEntry ZWQ3VelmorMovementGuide(
    ::vq::ZWQ3VelmorMovementGuide::kClassConstant,
    ZGeomClassInfo("ZWQ3VelmorMovementGuide", sizeof(::vq::ZWQ3VelmorMovementGuide), "ZSTDOBJ",
                   ::vq::ZWQ3VelmorMovementGuide::kClassConstant)
        .WithSceneValues(::vq::ZWQ3VelmorMovementGuide::s_SceneValues),
    &CreateGeomOfClass<::vq::ZWQ3VelmorMovementGuide>);

}  // namespace geomclass

ZGeomClassEntry& ZWQ3VelmorMovementGuide::StaticClassEntry() { return geomclass::ZWQ3VelmorMovementGuide; }

namespace movementguide {

constexpr float kInnerSide = 30.0f;
constexpr float kInnerTop = 190.0f;
constexpr float kWallTopMargin = 190.0f;
constexpr float kWindowInset = 30.0f;
constexpr float kWindowReach = 20.0f;
// Corners whose first two edges span less than this area (square units), or meet at an angle
// whose sine is below kMinFaceSine, span no face.
constexpr float kMinFaceArea = 1.0f;
constexpr float kMinFaceSine = 1e-3f;
// Must name a class that is a ZLIST, because OnInitStage1 casts the list FindList creates without
// testing it.
constexpr std::int32_t kListClass = 0x800001a;  // ZLIST
// The clearance probes: the level's collision, both faces, rooms and moving geoms.
constexpr int kProbeMask = 255;
constexpr std::uint32_t kProbeFlags = 0x200002;
// A ledge's probes: from 15 up and 10 out of the face at an end, 15 beyond it; 40 down for
// ground, back to 25 behind the face for a wall.
constexpr float kLedgeProbeHeight = 15.0f;
constexpr float kLedgeProbeOut = 10.0f;
constexpr float kLedgeProbeStep = 15.0f;
constexpr float kLedgeGroundDepth = 40.0f;
constexpr float kLedgeWallDepth = -25.0f;
// A drain pipe's: 25 out of the face, 50 in from its foot 100 down; 50 in from its head 100
// up, 50 back toward the wall and 50 down onto the roof.
constexpr float kPipeProbeOut = 25.0f;
constexpr float kPipeProbeInset = 50.0f;
constexpr float kPipeGroundDepth = 100.0f;
constexpr float kPipeRise = 100.0f;
constexpr float kPipeBack = 50.0f;
constexpr float kPipeRoofDepth = 50.0f;

}  // namespace movementguide

static constexpr ZSceneValue kGuideValueRows[] = {
    {"m_eType", ZSceneValueType::kInt},
    {"m_vCorner", ZSceneValueType::kVec3, ZWQ3VelmorMovementGuide::kCornerCount},
};
const ZSceneValues ZWQ3VelmorMovementGuide::s_SceneValues{kGuideValueRows, std::size(kGuideValueRows)};

bool ZWQ3VelmorMovementGuide::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (!sceneprop::Is(stream, value.key, "m_eType")) return false;
  std::int32_t kind = 0;
  if (!sceneprop::AsInt(value, kind)) return false;
  // A kind outside 0..8 is kept as it is: the guide refuses it when it starts (OnInitStage1).
  m_eType = EWQ3GuideType(kind);
  return true;
}

bool ZWQ3VelmorMovementGuide::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                            const std::vector<ZPackedItem>& elements) {
  // NumberedKey yields the corner's index, or a negative number for a key that is no corner. A
  // point that cannot be read or is not finite is refused, and the corner keeps its former value.
  const int corner = sceneprop::NumberedKey(stream, key, "m_vCorner", kCornerCount);
  if (corner < 0) return false;
  ZVec3 point;
  if (!sceneprop::AsVec3(elements, point) || !ZVec3::IsFinite(point)) return false;
  m_vCorners[corner] = point;
  return true;
}

void ZWQ3VelmorMovementGuide::DescribeSelf(std::string& out) const {
  char text[160];
  std::snprintf(text, sizeof text, "kind=%d extents=%g,%g,%g,%g", int(m_eType), double(m_fExtents[0]),
                double(m_fExtents[1]), double(m_fExtents[2]), double(m_fExtents[3]));
  out += text;
}

void ZWQ3VelmorMovementGuide::UpdateBounds() {
  ZVec3 centre, half;
  // A primitive's own bounds take precedence; the corners serve when there is no primitive or its
  // bounds cannot be had.
  if (m_pBaseGeom->m_RenderPrim && GetSceneHooks().GetPrimBounds(m_pBaseGeom->m_RenderPrim, centre, half)) {
    ZSTDOBJ::UpdateBounds();
    return;
  }
  ZVec3 low = m_vCorners[0], high = m_vCorners[0];
  for (const ZVec3& c : m_vCorners) {
    ZVec3::Min(low, c);
    ZVec3::Max(high, c);
  }
  ZVec3::Add(centre, low, high);
  ZVec3::Scale(centre, 0.5f);
  ZVec3::Sub(half, high, low);
  ZVec3::Scale(half, 0.5f);
  m_pBaseGeom->SetCenter(centre);
  m_pBaseGeom->SetSize(half);
  // Corners spanning 200 by 300 in one plane give a half-size of (100, 150, 0) and a radius of
  // about 181.3, the extra 1 included.
  m_pBaseGeom->SetRadius(ZVec3::Length(half) + 1.0f);
}

// Looks among the root's direct children for an exact name match that is also a ZLIST, so a
// namesake of another class is passed over. With create false a missing list gives null, which
// callers must expect.
ZGEOM* ZWQ3VelmorMovementGuide::FindList(bool create) {
  ZSceneServices* services = FindSceneServices();
  ZGEOM* rootGeom = services ? services->GetRootGeom() : nullptr;
  if (!rootGeom || !rootGeom->IsKindOf<ZGROUP>()) return nullptr;
  auto* root = static_cast<ZGROUP*>(rootGeom);
  for (ZBaseGeom* child = root->GetFirstChild(); child; child = child->GetNextSibling()) {
    const char* name = child->GetName();
    if (name && std::strcmp(name, kListName) == 0 && child->GetGeom() && child->GetGeom()->IsKindOf<ZLIST>())
      return child->GetGeom();
  }
  return create ? root->CreateChildAndInit(kListName, movementguide::kListClass, 0) : nullptr;
}

// Relies on the kinds being numbered without gaps from eClimbWall to eJumpBalcony.
bool ZWQ3VelmorMovementGuide::IsKnownKind() const { return m_eType >= eClimbWall && m_eType <= eJumpBalcony; }

bool ZWQ3VelmorMovementGuide::HasSoundShape() const {
  const bool boxKind = m_eType == eClimbBox || m_eType == ePassObstacle || m_eType == eScaleWall ||
                       m_eType == eWindow || m_eType == eJumpBalcony;
  ZVec3 centre, half;
  // These kinds take their frame from the box, so once a primitive gives bounds the corners need
  // not span a face.
  if (boxKind && m_pBaseGeom->m_RenderPrim && GetSceneHooks().GetPrimBounds(m_pBaseGeom->m_RenderPrim, centre, half))
    return true;
  // The face normal is the first two edges' cross product: it needs a face of some area whose
  // edges are not (nearly) one line.
  ZVec3 e1, e2, normal;
  ZVec3::Sub(e1, m_vCorners[1], m_vCorners[0]);
  ZVec3::Sub(e2, m_vCorners[2], m_vCorners[0]);
  ZVec3::Cross(normal, e1, e2);
  const float area = ZVec3::Length(normal);
  // The cross product's length is both edge lengths times the sine between them. Two edges of 1000
  // with a product of 500 pass the area test but fail this one, which asks for 1000.
  return area >= movementguide::kMinFaceArea &&
         area >= movementguide::kMinFaceSine * ZVec3::Length(e1) * ZVec3::Length(e2);
}

void ZWQ3VelmorMovementGuide::OnInitStage1() {
  ZSTDOBJ::OnInitStage1();
  m_pBaseGeom->SetHidden(true);
  if (!IsKnownKind()) {
    Log("Movement guide \"%s\": kind %d is no guide kind; the guide is left out and the player cannot use it",
        m_pBaseGeom->GetDisplayName(), int(m_eType));
    return;
  }
  if (!HasSoundShape()) {
    Log("Movement guide \"%s\": its corners span no face; the guide is left out and the player cannot use it",
        m_pBaseGeom->GetDisplayName());
    return;
  }
  // The frame is built before the guide joins the list, since MovementGuideCandidates::Build calls
  // WorldToLocal on the members it finds there.
  BuildFrame();
  if (ZGEOM* list = FindList(true))
    static_cast<ZLIST*>(list)->AddGeom(this);
  else
    Log("Movement guide \"%s\": the scene has no guide list; the player cannot find it",
        m_pBaseGeom->GetDisplayName());
}

// --- The frame

void ZWQ3VelmorMovementGuide::GetBox(ZVec3& centre, ZMat3& rotation, ZVec3& position) const {
  // The centre is in the geom's own space while rotation and position are in world space, so the
  // centre needs LocalToWorldPoint before it is combined with them.
  centre = m_pBaseGeom->GetCenter();
  m_pBaseGeom->GetWorldTransform(rotation, position);
}

// Order matters: the bounds come first because both frame builders read the geom's centre, and the
// ladder and pipe ends and the probes come last because they go through LocalToWorld, which needs
// m_vOrigin and m_mFrame.
void ZWQ3VelmorMovementGuide::BuildFrame() {
  UpdateBounds();  // the corners are known now
  ZVec3 e1, e2, normal;
  ZVec3::Sub(e1, m_vCorners[1], m_vCorners[0]);
  ZVec3::Sub(e2, m_vCorners[2], m_vCorners[0]);
  ZVec3::Cross(normal, e1, e2);
  ZVec3::Normalize(normal);
  m_pBaseGeom->LocalToWorldDirection(normal);
  // For the box kinds this frame is provisional; BuildFrameFromBox replaces it. Their extents,
  // however, stay at the zeros set below.
  ZMat3::SetFromDirection(m_mFrame, &normal, nullptr);
  ZMat3::Orthonormalize(m_mFrame);
  for (float& e : m_fExtents) e = 0.0f;
  for (float& e : m_fInnerExtents) e = 0.0f;
  m_vEndA = m_vEndB = ZVec3{0.0f, 0.0f, 0.0f};
  m_nClearance = 0;

  switch (m_eType) {
    case eClimbBox:
    case ePassObstacle:
    case eScaleWall:
      BuildFrameFromBox(false);
      break;
    case eWindow:
    case eJumpBalcony: {
      BuildFrameFromBox(true);
      ZVec3 centre, position;
      ZMat3 rotation;
      GetBox(centre, rotation, position);
      const ZVec3& h = m_vBoxHalfSize;
      if (m_eType == eWindow) {
        // The ends lie diagonally across the opening, at its bottom: with centre (0, 0, 0) and
        // half-size (60, 80, 10) they are (-30, -80, -30) and (30, -80, 30) in the geom's space.
        m_vEndA = ZVec3{centre.x - h.x + movementguide::kWindowInset, centre.y - h.y,
                        centre.z - h.z - movementguide::kWindowReach};
        m_vEndB = ZVec3{centre.x + h.x - movementguide::kWindowInset, centre.y - h.y,
                        centre.z + h.z + movementguide::kWindowReach};
      } else {
        // The same box gives (0, 80, -10) and (0, 80, 10), the middle of the top on either side.
        m_vEndA = ZVec3{centre.x, centre.y + h.y, centre.z - h.z};
        m_vEndB = ZVec3{centre.x, centre.y + h.y, centre.z + h.z};
      }
      m_pBaseGeom->LocalToWorldPoint(m_vEndA);
      m_pBaseGeom->LocalToWorldPoint(m_vEndB);
      break;
    }
    default:
      BuildFrameFromCorners();
      if (m_eType == eLadder || m_eType == eDrainPipe) {
        m_vEndA = LocalToWorld(ZVec3{m_fExtents[2] * 0.5f, m_fExtents[1], 0.0f});
        m_vEndB = LocalToWorld(ZVec3{m_fExtents[2] * 0.5f, m_fExtents[3], 0.0f});
      }
      // A ladder gets a fixed clearance; ledges and drain pipes are probed against the collision
      // world as it stands at this moment, and the flags hold until BuildFrame runs again.
      if (m_eType == eLadder) m_nClearance = kLadderClearance;
      if (m_eType == eLedge)
        m_nClearance = ProbeLedgeEnd(m_fExtents[2], movementguide::kLedgeProbeStep, kRightStepOff, kRightEndsEarly) |
                       ProbeLedgeEnd(m_fExtents[0], -movementguide::kLedgeProbeStep, kLeftStepOff, kLeftEndsEarly);
      if (m_eType == eDrainPipe) m_nClearance = ProbeDrainPipe();
      break;
  }
}

// Finds the corners' range along the frame's axes and moves the origin to its low end, so local x
// and y start at 0. A wall 200 wide and 300 high gets extents 0, 0, 200, 300 and inner extents 30,
// 30, 170, 110.
void ZWQ3VelmorMovementGuide::BuildFrameFromCorners() {
  ZVec3 centre = m_pBaseGeom->GetCenter();
  m_pBaseGeom->LocalToWorldPoint(centre);
  ZVec3 low{0.0f, 0.0f, 0.0f}, high{0.0f, 0.0f, 0.0f};
  for (int i = 0; i < kCornerCount; ++i) {
    ZVec3 corner = m_vCorners[i];
    m_pBaseGeom->LocalToWorldPoint(corner);
    ZVec3::SubFrom(corner, centre);
    ZMat3::InvRotateVec(corner, corner, m_mFrame);
    if (i == 0) {
      low = high = corner;
    } else {
      ZVec3::Min(low, corner);
      ZVec3::Max(high, corner);
    }
  }
  m_fExtents[0] = 0.0f;
  m_fExtents[1] = 0.0f;
  m_fExtents[2] = high.x - low.x;
  m_fExtents[3] = high.y - low.y;
  ZVec3 offset;
  ZMat3::RotateVec(offset, low, m_mFrame);
  ZVec3::Add(m_vOrigin, centre, offset);
  m_fInnerExtents[0] = m_fExtents[0] + movementguide::kInnerSide;
  m_fInnerExtents[1] = m_fExtents[1] + movementguide::kInnerSide;
  m_fInnerExtents[2] = m_fExtents[2] - movementguide::kInnerSide;
  m_fInnerExtents[3] = m_fExtents[3] - movementguide::kInnerTop;
}

void ZWQ3VelmorMovementGuide::BuildFrameFromBox(bool backward) {
  ZVec3 centre, position;
  ZMat3 rotation;
  GetBox(centre, rotation, position);
  m_vBoxHalfSize = m_pBaseGeom->GetSize();
  // The origin is the middle of the box's top, unlike the corner kinds, whose origin is the low
  // end of their range.
  m_vOrigin = ZVec3{centre.x, centre.y + m_vBoxHalfSize.y, centre.z};
  m_pBaseGeom->LocalToWorldPoint(m_vOrigin);
  // The first row of the geom's rotation takes the place of the corner normal; windows and
  // balconies use it reversed.
  ZVec3 axis = rotation.row0;
  if (backward) ZVec3::Negate(axis);
  ZMat3::SetFromDirection(m_mFrame, &axis, nullptr);
  ZMat3::Orthonormalize(m_mFrame);
}

// --- Queries

ZVec3 ZWQ3VelmorMovementGuide::WorldToLocal(const ZVec3& point) const {
  ZVec3 local;
  ZVec3::Sub(local, point, m_vOrigin);
  ZMat3::InvRotateVec(local, local, m_mFrame);
  return local;
}

ZVec3 ZWQ3VelmorMovementGuide::LocalToWorld(const ZVec3& point) const {
  ZVec3 world;
  ZMat3::RotateVec(world, point, m_mFrame);
  ZVec3::AddTo(world, m_vOrigin);
  return world;
}

ZVec3 ZWQ3VelmorMovementGuide::LocalDirToWorld(const ZVec3& direction) const {
  ZVec3 world;
  ZMat3::RotateVec(world, direction, m_mFrame);
  return world;
}

float ZWQ3VelmorMovementGuide::GetStandOffDistance() const {
  switch (m_eType) {
    case eClimbWall: return 31.0f;
    case eLedge:
    case eDrainPipe: return 15.0f;
    case eLadder: return 30.0f;
    default: return 0.0f;
  }
}

bool ZWQ3VelmorMovementGuide::IsWithinExtents(const ZVec3& local, float margin) const {
  if (local.x + margin < m_fExtents[0] || local.x - margin > m_fExtents[2]) return false;
  // A climb wall 300 high accepts heights up to 110 plus the margin. Local z, the distance from
  // the face, is not tested.
  const float top = m_eType == eClimbWall ? m_fExtents[3] - movementguide::kWallTopMargin : m_fExtents[3];
  if (local.y - margin > top) return false;
  return local.y + margin >= m_fExtents[1];
}

ZVec3 ZWQ3VelmorMovementGuide::ClampToBox(const ZVec3& point) const {
  ZVec3 local = point;
  m_pBaseGeom->WorldToLocalPoint(local);
  // Works with the geom's bounds and present transform, not m_mFrame. A point inside the box comes
  // back as it was, but for rounding.
  const ZVec3& c = m_pBaseGeom->GetCenter();
  const ZVec3& h = m_pBaseGeom->GetSize();
  local.x = std::clamp(local.x, c.x - h.x, c.x + h.x);
  local.y = std::clamp(local.y, c.y - h.y, c.y + h.y);
  local.z = std::clamp(local.z, c.z - h.z, c.z + h.z);
  m_pBaseGeom->LocalToWorldPoint(local);
  return local;
}

ZVec3 ZWQ3VelmorMovementGuide::ClampToGuide(const ZVec3& point, bool standOff) const {
  const float s = standOff ? GetStandOffDistance() : 0.0f;
  // Corner kinds are clamped in the guide's frame, windows and scale walls in the geom's own space
  // onto the top of the box. Jump balconies reach the default and get their point back unchanged.
  switch (m_eType) {
    case eClimbWall:
    case eLedge:
    case eLadder:
    case eDrainPipe: {
      ZVec3 local = WorldToLocal(point);
      // Ladders and drain pipes hold the climber to the middle line: a ladder 50 wide gives x = 25
      // whatever the input.
      if (m_eType == eLadder || m_eType == eDrainPipe)
        local.x = (m_fExtents[2] - m_fExtents[0]) * 0.5f;
      else
        local.x = std::clamp(local.x, m_fExtents[0], m_fExtents[2]);
      local.y = m_eType == eLedge ? 0.0f : std::clamp(local.y, m_fExtents[1], m_fExtents[3]);
      local.z = s;
      return LocalToWorld(local);
    }
    case eWindow:
    case eScaleWall: {
      ZVec3 local = point;
      m_pBaseGeom->WorldToLocalPoint(local);
      const ZVec3& c = m_pBaseGeom->GetCenter();
      const ZVec3& h = m_vBoxHalfSize;
      local.x = c.x + std::clamp(local.x - c.x, -h.x, h.x);
      local.z = c.z + std::clamp(local.z - c.z, -h.z, h.z);
      local.y = c.y + h.y;
      m_pBaseGeom->LocalToWorldPoint(local);
      return local;
    }
    case eClimbBox:
    case ePassObstacle: return ClampToBox(point);
    default: return point;
  }
}

// --- Clearance

bool ZWQ3VelmorMovementGuide::ProbeLine(const ZVec3& start, const ZVec3& offset) {
  // The offset is relative to start, not an end point, so a caller with two points subtracts
  // first. The result tells whether something was struck; the hit record is dropped.
  ZCollisionHit hit;
  return GetCollisionWorld().LineTest(0, start, offset, 1, movementguide::kProbeMask, movementguide::kProbeFlags, 1,
                                      hit);
}

std::uint32_t ZWQ3VelmorMovementGuide::ProbeLedgeEnd(float endX, float step, std::uint32_t stepOffFlag,
                                                     std::uint32_t endsEarlyFlag) const {
  using namespace movementguide;
  // Something that continues the ledge past its end leaves nothing to step onto.
  const ZVec3 end = LocalToWorld(ZVec3{endX, kLedgeProbeHeight, kLedgeProbeOut});
  if (ProbeLine(end, LocalDirToWorld(ZVec3{step, 0.0f, 0.0f}))) return 0;
  const ZVec3 beyond = LocalToWorld(ZVec3{endX + step, kLedgeProbeHeight, kLedgeProbeOut});
  std::uint32_t flags = 0;
  // Straight down in world space: starting 15 up and going 40 down, it finds ground as far as 25
  // below the ledge's low edge.
  if (ProbeLine(beyond, ZVec3{0.0f, -kLedgeGroundDepth, 0.0f})) flags |= stepOffFlag;
  ZVec3 wall = LocalToWorld(ZVec3{endX + step, kLedgeProbeHeight, kLedgeWallDepth});
  ZVec3::SubFrom(wall, beyond);
  if (ProbeLine(beyond, wall)) flags |= endsEarlyFlag;
  return flags;
}

std::uint32_t ZWQ3VelmorMovementGuide::ProbeDrainPipe() const {
  using namespace movementguide;
  const float middle = m_fExtents[2] * 0.5f;
  std::uint32_t flags = 0;
  const ZVec3 foot = LocalToWorld(ZVec3{middle, m_fExtents[1] + kPipeProbeInset, kPipeProbeOut});
  if (ProbeLine(foot, ZVec3{0.0f, -kPipeGroundDepth, 0.0f})) flags |= kGroundAtFoot;
  // Over the head, back over the wall's edge and down onto the roof, each leg clear before
  // the next is tried.
  ZVec3 at = LocalToWorld(ZVec3{middle, m_fExtents[3] - kPipeProbeInset, kPipeProbeOut});
  const ZVec3 rise{0.0f, kPipeRise, 0.0f};
  if (ProbeLine(at, rise)) return flags;
  ZVec3::AddTo(at, rise);
  const ZVec3 back = LocalDirToWorld(ZVec3{0.0f, 0.0f, -kPipeBack});
  if (ProbeLine(at, back)) return flags;
  ZVec3::AddTo(at, back);
  // For an upright pipe 400 high the path runs from 350 up to 450, back over the edge and down to
  // 400, so a roof lower than the pipe's head is not found.
  if (ProbeLine(at, ZVec3{0.0f, -kPipeRoofDepth, 0.0f})) flags |= kRoofAtHead;
  return flags;
}

// Corner order decides the side: swapping corners 1 and 2 reverses the normal. It is worked out
// afresh and so follows the geom's present rotation; for box kinds it need not agree with
// m_mFrame.
ZVec3 ZWQ3VelmorMovementGuide::GetWorldNormal() const {
  ZVec3 e1, e2, normal;
  ZVec3::Sub(e1, m_vCorners[1], m_vCorners[0]);
  ZVec3::Sub(e2, m_vCorners[2], m_vCorners[0]);
  ZVec3::Cross(normal, e1, e2);
  ZVec3::Normalize(normal);
  m_pBaseGeom->LocalToWorldDirection(normal);
  return normal;
}

}  // namespace vq
