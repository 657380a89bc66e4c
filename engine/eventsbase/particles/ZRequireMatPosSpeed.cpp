/*
 * Supplies a launching particle with its starting placement, velocity and spin. The request
 * arrives as a message whose data resolves to a reply structure, which Answer fills in. Angles are
 * loaded in degrees and kept in radians from OnInit on, and CopyFrom reverses that so that a copy
 * can go through its own OnInit.
 */
#include "engine/eventsbase/particles/ZRequireMatPosSpeed.h"

#include <iterator>

#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZRequireMatPosSpeed, ZGEOM, RequireMatPosSpeed, 0, 0x20,
                             &ZRequireMatPosSpeed::s_SceneValues);

void LinkRequireMatPosSpeed() {}

static constexpr ZSceneValue kZRequireMatPosSpeedValueRows[] = {
    {"m_vRotationVar", ZSceneValueType::kVec3}, {"m_vPositionVar", ZSceneValueType::kVec3},
    {"m_vSpin", ZSceneValueType::kVec3},        {"m_vSpinDamping", ZSceneValueType::kVec3},
    {"m_vVelocity", ZSceneValueType::kVec3},
};
const ZSceneValues ZRequireMatPosSpeed::s_SceneValues{kZRequireMatPosSpeedValueRows,
                                                      std::size(kZRequireMatPosSpeedValueRows)};

bool ZRequireMatPosSpeed::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                        const std::vector<ZPackedItem>& elements) {
  // A key that matches none of the names leaves the pointer null, and the value is reported as not
  // taken.
  ZVec3* v = sceneprop::Is(stream, key, "m_vRotationVar")   ? &m_vRotationVar
             : sceneprop::Is(stream, key, "m_vPositionVar") ? &m_vPositionVar
             : sceneprop::Is(stream, key, "m_vSpin")        ? &m_vSpin
             : sceneprop::Is(stream, key, "m_vSpinDamping") ? &m_vSpinDamping
             : sceneprop::Is(stream, key, "m_vVelocity")    ? &m_vVelocity
                                                            : nullptr;
  return v && sceneprop::AsVec3(elements, *v);
}

namespace requirematposspeed {
constexpr float kDegreesToRadians = 0.017453292f;
}  // namespace requirematposspeed

// Works in place, so it must run once on values in degrees; a second pass would shrink them again.
void ZRequireMatPosSpeed::OnInit() {
  ZVec3::Scale(m_vRotationVar, requirematposspeed::kDegreesToRadians);
  ZVec3::Scale(m_vSpin, requirematposspeed::kDegreesToRadians);
}

void ZRequireMatPosSpeed::CopyFrom(const ZEventBase* source) {
  const auto* o = dynamic_cast<const ZRequireMatPosSpeed*>(source);
  if (!o) return;
  // An initialised source holds radians: its 1.5708 becomes 90 here, and the copy's OnInit makes
  // it 1.5708 again. Without this the copy would end up with about 0.027. A source not yet
  // initialised still holds degrees and is copied unchanged.
  const float toDegrees = o->m_nState >= kEventInitialised ? 1.0f / requirematposspeed::kDegreesToRadians : 1.0f;
  m_vRotationVar = o->m_vRotationVar;
  ZVec3::Scale(m_vRotationVar, toDegrees);
  m_vSpin = o->m_vSpin;
  ZVec3::Scale(m_vSpin, toDegrees);
  m_vPositionVar = o->m_vPositionVar;
  m_vSpinDamping = o->m_vSpinDamping;
  m_vVelocity = o->m_vVelocity;
}

// The reply is const but its fields are mutable, which lets them be written here. The rotation is
// randomised first, because the offset is then turned by the new rotation. Velocity and spin are
// passed on without any random part.
void ZRequireMatPosSpeed::Answer(const ZMatPosSpeedReply& reply) const {
  ZMat3 rotation;
  ZVec3 position;
  GetOwnerGeom()->GetBaseGeom()->GetTransform(rotation, position);
  ZVec3 angles;
  ZVec3::SetRandomUnit(angles);
  ZVec3::Mul(angles, m_vRotationVar);
  ZMat3::RotateEuler(rotation, angles);
  ZVec3 offset;
  ZVec3::SetRandomUnit(offset);
  ZVec3::Mul(offset, m_vPositionVar);
  ZVec3::RotateByMat3(offset, rotation);
  ZVec3::AddTo(position, offset);
  reply.answered = 1;
  reply.velocity = m_vVelocity;
  reply.spin = m_vSpin;
  reply.spinDamping = m_vSpinDamping;
  reply.position = position;
  reply.rotation = rotation;
}

int ZRequireMatPosSpeed::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (message != kMsgRequireMatPosSpeed) return 0;
  // Data that does not resolve to a reply is ignored.
  if (const ZMatPosSpeedReply* reply = ZMessagePayload<ZMatPosSpeedReply>::Resolve(data)) Answer(*reply);
  return 0;
}

}  // namespace vq
