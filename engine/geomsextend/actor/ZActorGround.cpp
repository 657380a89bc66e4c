// Ground contact: vertical line tests into the collision world keep the actor's feet on the
// walkable surface. UpdateGroundContact tests (from 100 above the position down 250, then once
// more 10 to a random side, then down 5000) and records the contact plane; FollowGround walks
// along that plane and tests again only past 14 units, on steep ground (normal y below 0.6) or
// without a height, smoothing a height change away at 40 units a second (at most 30 at once).
#include <cmath>

#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsextend/actor/ApproachFloat.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace {

// With the position at y 0, the near tests run from y 100 down to -150 and the far test ends at
// -4900. Starting above the feet lets the line meet ground that has risen since the last test,
// such as a step or a slope.
constexpr float kGroundTestAbove = 100.0f;
constexpr float kGroundTestDown = 250.0f;
constexpr float kGroundTestFarDown = 5000.0f;
constexpr float kGroundSideStep = 10.0f;
constexpr float kGroundRetestDistance = 14.0f;
constexpr float kGroundSteepNormalY = 0.6f;
constexpr float kGroundOffsetLimit = 30.0f;
constexpr float kGroundOffsetRate = 40.0f;

// Without g_pSys both axes come out 0, and UpdateGroundContact then steps to +z instead of
// dividing by a zero length.
float GroundRandomSigned() { return g_pSys ? g_pSys->RandomUnit(__FILE__, __LINE__) * 2.0f - 1.0f : 0.0f; }

bool GroundRoomShown(const ZROOM* room) {
  return room && (room->m_pBaseGeom->m_Flags & ZActor::kRecordInView);
}

}  // namespace

// Clears the hit before testing, so a miss leaves nothing from an earlier test in it.
bool ZActor::GroundLineTest(const ZVec3& start, const ZVec3& delta, ZCollisionHit& hit) const {
  hit = ZCollisionHit{};
  const std::uint32_t option = (m_Mask1 & kMask1GroundTestOption) ? 1u : 0u;
  return GetCollisionWorld().LineTest(0, start, delta, 1, int(m_lShootIntoGroundFlag), 1, option, hit);
}

// A record in several rooms passes as soon as one of them is shown. If none is, or the record is
// not in the room list, the enclosing room decides.
bool ZActor::IsGroundTestInView() const {
  const ZBaseGeom* record = m_pBaseGeom;
  if (record->m_Flags & kRecordInRooms) {
    ZROOM* rooms[ZBaseGeomRoomList::kMaxRooms];
    const int n = ZROOM::GetRoomsOf(record, rooms, ZBaseGeomRoomList::kMaxRooms);
    for (int i = 0; i < n; ++i) {
      if (GroundRoomShown(rooms[i])) return true;
    }
  }
  return GroundRoomShown(ZROOM::EnclosingRoomOf(record));
}

// Snaps position.y to the ground found and stores the plane, height and test position that
// FollowGround works from. An unforced call out of view changes nothing, so the old contact stays
// in use.
void ZActor::UpdateGroundContact(ZVec3& position, bool force, bool updateRoom) {
  if (IsInCutSequence()) return;
  if (!force && !IsGroundTestInView()) return;
  m_vGroundTestPos = position;
  if (!(m_Mask1 & kMask1PathMovement)) return;

  ZCollisionHit hit;
  ZVec3 start{position.x, position.y + kGroundTestAbove, position.z};
  bool found = GroundLineTest(start, ZVec3{0.0f, -kGroundTestDown, 0.0f}, hit);
  if (!found) {
    float x = GroundRandomSigned(), z = GroundRandomSigned();
    const float len = std::hypot(x, z);
    if (len > 0.0f) {
      x /= len;
      z /= len;
    } else {
      x = 0.0f;
      z = 1.0f;
    }
    const ZVec3 side{start.x + x * kGroundSideStep, start.y, start.z + z * kGroundSideStep};
    found = GroundLineTest(side, ZVec3{0.0f, -kGroundTestDown, 0.0f}, hit);
  }
  // Goes back to the unshifted start, so a far hit lies directly under the actor.
  if (!found) found = GroundLineTest(start, ZVec3{0.0f, -kGroundTestFarDown, 0.0f}, hit);

  ZGEOM* contact = nullptr;
  if (found) {
    position.y = hit.point.y;
    m_Mask1 &= ~kMask1NoGround;
    contact = hit.record ? hit.record->m_pGeom : nullptr;
    SetContactGeom(contact ? GetRefFromGeom(contact) : 0);
    ZVec3 e1, e2, n;
    ZVec3::Sub(e1, hit.corners[1], hit.corners[0]);
    ZVec3::Sub(e2, hit.corners[2], hit.corners[0]);
    ZVec3::Cross(n, e2, e1);
    // The corners are used in the hit record's own space, so the normal is turned into world
    // space. Translation does not matter to a direction.
    if (hit.record) {
      ZMat3 m;
      ZVec3 p;
      hit.record->GetWorldTransform(m, p);
      ZMat3::RotateVec(n, n, m);
    }
    const float len = ZVec3::Length(n);
    // A triangle without area counts as level ground. A zero normal would tell FollowGround that
    // there is no contact.
    m_ContactNormal = len > 0.0f ? ZVec3{n.x / len, n.y / len, n.z / len} : ZVec3{0.0f, 1.0f, 0.0f};
  } else {
    // Without ground the y stays as it came in, and the zero normal makes FollowGround test again
    // on its next call.
    m_Mask1 |= kMask1NoGround;
    SetContactGeom(0);
    m_ContactNormal = ZVec3{0.0f, 0.0f, 0.0f};
  }
  m_fGroundHeight = position.y;
  // FollowGround must read the old offset and height before calling this method, because both are
  // overwritten here.
  m_fGroundOffset = 0.0f;

  if (updateRoom && found) {
    if ((m_pBaseGeom->m_Flags & kRecordInRooms) && hit.record) {
      if (ZROOM* room = ZROOM::EnclosingRoomOf(hit.record)) {
        ZROOM* rooms[ZBaseGeomRoomList::kMaxRooms];
        int n = ZROOM::GetRoomsOf(m_pBaseGeom, rooms, ZBaseGeomRoomList::kMaxRooms);
        bool known = false;
        for (int i = 0; i < n; ++i) known = known || rooms[i] == room;
        // The room list follows the record's position: recomputing it takes the room in.
        if (!known) ZROOM::UpdateRoomsOf(m_pBaseGeom);
      }
    }
    SetGroundMaterial(hit.surface);
  }
  if (found && contact) OnGroundContact(hit);
}

// Between tests the height comes from the stored plane, measured from the last test position and
// not from the previous frame.
void ZActor::FollowGround(ZVec3& position, bool force, bool updateRoom, float frameTime) {
  if (IsInCutSequence() || !(m_Mask1 & kMask1PathMovement)) return;
  const ZVec3 n = m_ContactNormal;
  if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) {
    UpdateGroundContact(position, force, updateRoom);
    return;
  }
  float h = m_fGroundHeight;
  if (n.y != 0.0f && n.y != 1.0f) {
    // Solves the plane for y. With height 100, normal (-0.6, 0.8, 0) and 4 units moved along x,
    // this gives 100 + 2.4 / 0.8 = 103.
    h = m_fGroundHeight -
        ((position.x - m_vGroundTestPos.x) * n.x + (position.z - m_vGroundTestPos.z) * n.z) / n.y;
  }
  const float dx = position.x - m_vGroundTestPos.x, dz = position.z - m_vGroundTestPos.z;
  if (std::hypot(dx, dz) > kGroundRetestDistance || n.y < kGroundSteepNormalY || m_fGroundHeight == 0.0f) {
    const float oldOffset = m_fGroundOffset;
    const float oldHeight = m_fGroundHeight;
    UpdateGroundContact(position, force, updateRoom);
    if (oldHeight != 0.0f) {
      // Keeps the visible height continuous: if the plane gave 100 and the test finds 88, the
      // offset becomes 12 and fades from there. Any remainder of an earlier offset is carried
      // along.
      m_fGroundOffset =
          std::fmax(-kGroundOffsetLimit, std::fmin(kGroundOffsetLimit, h - position.y + oldOffset));
    } else {
      m_fGroundOffset = 0.0f;
    }
  } else {
    // Replaces the incoming y, so the offset added below does not pile up from frame to frame.
    position.y = h;
  }
  ApproachFloat(m_fGroundOffset, 0.0f, kGroundOffsetRate * frameTime);
  position.y += m_fGroundOffset;
}

}  // namespace vq
