/*
 * Models one wheel's suspension as two particles on a vertical line, joined by a spring. Place
 * gives them a rest state on the ground, FollowGround feeds probed ground heights to the wheel as
 * its floor, and Step turns gravity and spring force into new heights. The spring holds raw
 * pointers into this same object, so copying and loading both have to link it again.
 */
#include "engine/shared/vehicles/suspension/CDamper.h"

#include <algorithm>
#include <cmath>

#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

namespace damper {

// The scene segment test's arguments: node type 0, the ground filter, the rooms searched, the
// dynamic geoms not.
constexpr std::uint32_t kProbeNodeType = 0;
constexpr int kProbeFilter = 32;
constexpr std::uint32_t kProbeRooms = 1;
constexpr std::uint32_t kProbeDynamic = 0;

}  // namespace damper

// A length of 80 gives limits of 40 and 120. Both particles still stand at height 0, so the spring
// exerts no force until they are apart.
CDamper::CDamper(std::uint8_t bone, ECarEnd end, ECarSide side, float length)
    : m_fMinLen(0.5f * length),
      m_fMaxLen(1.5f * length),
      m_fMinLenForSound(0.5f * length),
      m_iBoneWheelID(bone),
      m_eCarEnd(end),
      m_eCarSide(side) {
  m_Spring.Init(length);
  m_Wheel.SetMass(kWheelMass);
  m_Body.SetMass(kBodyMass);
  m_Spring.Attach(&m_Wheel, &m_Body);
}

CDamper::CDamper(const CDamper& other) { *this = other; }

CDamper& CDamper::operator=(const CDamper& other) {
  if (this == &other) return *this;
  m_vPos = other.m_vPos;
  m_fLoadFactor = other.m_fLoadFactor;
  m_bDamperAtMinLen = other.m_bDamperAtMinLen;
  m_fGravity = other.m_fGravity;
  m_fMinLen = other.m_fMinLen;
  m_fMaxLen = other.m_fMaxLen;
  m_fMinLenForSound = other.m_fMinLenForSound;
  m_Spring = other.m_Spring;
  m_Wheel = other.m_Wheel;
  m_Body = other.m_Body;
  m_GroundTest = other.m_GroundTest;
  m_iBoneWheelID = other.m_iBoneWheelID;
  m_eCarEnd = other.m_eCarEnd;
  m_eCarSide = other.m_eCarSide;
  // Copying the spring also copied the other damper's particle addresses; left so, stepping this
  // damper would push the other one's particles.
  m_Spring.m_pA = &m_Wheel;
  m_Spring.m_pB = &m_Body;
  return *this;
}

float CDamper::FindGround(float height) {
  m_GroundTest = ZLineTest();
  m_GroundTest.start = ZVec3{m_vPos.x, height + kProbeRise, m_vPos.z};
  // The reach counts from the raised start: asked for height 50, the probe runs from 150 down to
  // -4850.
  m_GroundTest.segment = ZVec3{0.0f, -kProbeDepth, 0.0f};
  m_GroundTest.fraction = 1.0f;
  const ZSceneServices* scene = FindSceneServices();
  ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
  if (root && root->IsKindOf<ZTreeGroup>() &&
      static_cast<ZTreeGroup*>(root)->LineTestWorld(m_GroundTest, damper::kProbeNodeType,
                                                    damper::kProbeFilter, damper::kProbeRooms,
                                                    damper::kProbeDynamic))
    return m_GroundTest.hitPoint.y;
  return m_Wheel.m_fMinPos;
}

void CDamper::Place(const ZVec3& position) {
  m_vPos = position;
  // FindGround answers the wheel's floor on a miss, so the floor is cleared first; otherwise a
  // moved damper could land on the height of its old place.
  m_Wheel.Reset(0.0f);
  const float ground = FindGround(position.y);
  m_Wheel.Reset(ground);
  const float rest = m_Spring.m_fRestLen;
  // Spring force balances body weight here: 200 * 1000 / 25000 = 8, so with a rest length of 80
  // the body starts 72 above the ground. The clamp keeps a soft spring from putting the body below
  // the wheel.
  const float deflection = std::clamp(m_Body.GetMass() * std::fabs(m_fGravity) / m_Spring.m_fK, 0.0f, rest);
  const float height = ground + rest - deflection;
  m_vPos.y = height;
  m_Body.Reset(height);
  m_Wheel.m_fForce = m_Body.m_fForce = 0.0f;
  m_Spring.Attach(&m_Wheel, &m_Body);
}

void CDamper::Step(float dt) {
  const float g = m_fGravity * m_fLoadFactor;
  // These assignments discard the last step's forces, so they must precede the spring, which adds
  // to them.
  m_Wheel.m_fForce = m_Wheel.GetMass() * g;
  m_Body.m_fForce = g * m_Body.GetMass();
  m_Spring.Step(dt);
  m_Wheel.Integrate(dt);
  // Needs the wheel's new height, hence the order. The gap keeps the particles from meeting or
  // changing places, which would leave the spring without a direction or reverse it.
  m_Body.m_fMinPos = m_Wheel.m_fPos + 1.0f;
  m_Body.Integrate(dt);
  m_bDamperAtMinLen = m_Body.m_fPos - m_Wheel.m_fPos <= m_fMinLenForSound;
}

void CDamper::FollowGround(float dt, bool probe) {
  (void)dt;
  if (probe) m_Wheel.m_fMinPos = FindGround(m_Body.m_fPos);
}

void CDamper::Kick(float x) {
  m_Wheel.m_fPos += 10.0f * x;
  m_Body.m_fPos += 5.0f * x;
}

bool CDamper::Serialize(ISerializerStream& stream) {
  bool ok = SerializeKeyedFloats(stream, "m_vPos", &m_vPos.x, 3);
  ok = SerializeKeyedBool(stream, "m_bDamperAtMinLen", m_bDamperAtMinLen) && ok;
  ok = SerializeKeyedFloat(stream, "m_fGravity", m_fGravity) && ok;
  ok = SerializeKeyedFloat(stream, "m_fMinLen", m_fMinLen) && ok;
  ok = SerializeKeyedFloat(stream, "m_fMaxLen", m_fMaxLen) && ok;
  ok = SerializeKeyedFloat(stream, "m_fMinLenForSound", m_fMinLenForSound) && ok;
  // The spring saves its particles through these pointers, so they must be right first. Both
  // particles thus appear twice in the stream, and the later copy wins on reading.
  m_Spring.m_pA = &m_Wheel;
  m_Spring.m_pB = &m_Body;
  ok = m_Spring.Serialize(stream) && ok;
  ok = m_Wheel.Serialize(stream) && ok;
  ok = m_Body.Serialize(stream) && ok;
  ok = SerializeKeyedUChar(stream, "m_iBoneWheelID", m_iBoneWheelID) && ok;
  std::int32_t end = m_eCarEnd, side = m_eCarSide;
  ok = SerializeKeyedInt(stream, "m_eCarEnd", end) && ok;
  ok = SerializeKeyedInt(stream, "m_eCarSide", side) && ok;
  if (!stream.IsWriting()) {
    // Both numbers are checked before either becomes an enum, so a bad one leaves both members as
    // they were.
    if (end != kFront && end != kBack) return false;
    if (side != kLeft && side != kRight) return false;
    m_eCarEnd = ECarEnd(end);
    m_eCarSide = ECarSide(side);
  }
  return ok && ZVec3::IsFinite(m_vPos) && std::isfinite(m_fGravity) && std::isfinite(m_fMinLen) &&
         std::isfinite(m_fMaxLen) && std::isfinite(m_fMinLenForSound);
}

}  // namespace vq
