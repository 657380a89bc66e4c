/*
 * Moves a geom on a path of summed sines around the position it had at init. OnInit records that
 * position and clears the phases; the render messages then turn the frame updates on and off. Each
 * update advances six phases by the clock's step, derives a position from base, phases and
 * amplitudes, and then turns the geom in at most one way, with the look-at geom taking precedence
 * over face motion. The phases survive a stop, so a resumed motion goes on from where it stood.
 */
#include "engine/eventsbase/routines/ZDiscoMove.h"

#include <cmath>
#include <iterator>

#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZDiscoMove, ZGEOM, DiscoMove, 0, 0x20, &ZDiscoMove::s_SceneValues);

void LinkDiscoMove() {}

namespace discomove {
constexpr std::uint16_t kRenderEntryMade = 2054;
constexpr std::uint16_t kRenderEntryRemoved = 2053;
// The order here is the storage order of m_fValues: 0 to 5 are speeds and 6 to 8 amplitudes.
// SetSceneProperty and the saved fields index by it, and OnFrameUpdate relies on the same split,
// so all of them must change together.
constexpr const char* kValueNames[9] = {"m_fSpeed1X", "m_fSpeed1Y", "m_fSpeed2X", "m_fSpeed2Y", "m_fSpeed3X",
                                         "m_fSpeed3Y", "m_fAmplitudeX", "m_fAmplitudeY", "m_fAmplitudeZ"};
}  // namespace discomove

static constexpr ZSceneValue kZDiscoMoveValueRows[] = {
    {"m_fSpeed1X", ZSceneValueType::kFloat},     {"m_fSpeed1Y", ZSceneValueType::kFloat},
    {"m_fSpeed2X", ZSceneValueType::kFloat},     {"m_fSpeed2Y", ZSceneValueType::kFloat},
    {"m_fSpeed3X", ZSceneValueType::kFloat},     {"m_fSpeed3Y", ZSceneValueType::kFloat},
    {"m_fAmplitudeX", ZSceneValueType::kFloat},  {"m_fAmplitudeY", ZSceneValueType::kFloat},
    {"m_fAmplitudeZ", ZSceneValueType::kFloat},  {"m_bFaceMotion", ZSceneValueType::kBool},
    {"m_rLookAt", ZSceneValueType::kGeoms},
};
const ZSceneValues ZDiscoMove::s_SceneValues{kZDiscoMoveValueRows, std::size(kZDiscoMoveValueRows)};

bool ZDiscoMove::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  for (int i = 0; i < 9; ++i)
    if (sceneprop::Is(stream, value.key, discomove::kValueNames[i])) return sceneprop::AsFloat(value, m_fValues[i]);
  if (sceneprop::Is(stream, value.key, "m_bFaceMotion") && value.kind == ZPackedItem::kBool) {
    m_bFaceMotion = value.boolean;
    return true;
  }
  return false;
}

bool ZDiscoMove::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  // A different key ends the test before m_rLookAt is touched.
  return sceneprop::Is(stream, key, "m_rLookAt") && eventvalues::AsGeomRef(elements, m_rLookAt, "DiscoMove");
}

const RTP::cDescriptor* ZDiscoMove::GetPropertyDescriptor() const {
  using eventsave::Field;
  using eventsave::FloatElement;
  // Describes the whole array; each FloatElement below picks one entry of it, so the nine values
  // are saved singly under their scene names.
  const RTP::cProperty values = Field("m_fValues", &ZDiscoMove::m_fValues);
  static const RTP::cProperty kSaved[] = {
      FloatElement(discomove::kValueNames[0], values, 0),
      FloatElement(discomove::kValueNames[1], values, 1),
      FloatElement(discomove::kValueNames[2], values, 2),
      FloatElement(discomove::kValueNames[3], values, 3),
      FloatElement(discomove::kValueNames[4], values, 4),
      FloatElement(discomove::kValueNames[5], values, 5),
      FloatElement(discomove::kValueNames[6], values, 6),
      FloatElement(discomove::kValueNames[7], values, 7),
      FloatElement(discomove::kValueNames[8], values, 8),
      Field("m_bFaceMotion", &ZDiscoMove::m_bFaceMotion),
      Field("m_rLookAt", &ZDiscoMove::m_rLookAt),
      Field("m_fPhases", &ZDiscoMove::m_fPhases),
      Field("m_vPrevious", &ZDiscoMove::m_vPrevious),
      Field("m_vBase", &ZDiscoMove::m_vBase),
      eventsave::FrameUpdateField<ZDiscoMove>(),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void ZDiscoMove::Load(ISerializerStream* stream) {
  RTP::cBase::Load(stream);
  // The clock is not among the saved fields, so without a new start the first step after loading
  // would be measured from a time that has nothing to do with the restored run.
  if (eventsave::IsSaveGame(stream)) m_Clock.Start(eventvalues::Now());
}

void ZDiscoMove::OnInit() {
  ZGEOM* owner = GetOwnerGeom();
  for (float& phase : m_fPhases) phase = 0.0f;
  owner->GetBaseGeom()->GetPosition(m_vBase);
  m_vPrevious = ZVec3{};
  owner->SetEventListBit1(true);
  owner->SetRenderNotify(true);
}

int ZDiscoMove::OnMessage(std::uint16_t message, std::uint32_t /*data*/) {
  if (message == discomove::kRenderEntryMade) {
    // Starting the clock again before updates resume keeps the time spent without a render entry
    // out of the first step; the phases themselves are left alone.
    m_Clock.Start(eventvalues::Now());
    EnableFrameUpdate(false);
  } else if (message == discomove::kRenderEntryRemoved) {
    DisableFrameUpdate();
  }
  return 0;
}

void ZDiscoMove::OnFrameUpdate() {
  ZGEOM* owner = GetOwnerGeom();
  // The factor 10 scales all speeds: with a speed of 0.5 and a frame of 0.1 s, step is 1 and the
  // phase grows by 0.5 radians.
  const float step = m_Clock.Step(eventvalues::Now()) * 10.0f;
  for (int i = 0; i < 6; ++i) m_fPhases[i] += m_fValues[i] * step;
  float offset[3];
  // Halving the sum keeps each offset within -1 to 1, so the amplitude is the farthest the geom
  // gets from its base on that axis. Phases of π/2 and 0 give 0.5, which with an amplitude of 4 is
  // 2 units.
  for (int axis = 0; axis < 3; ++axis)
    offset[axis] = 0.5f * (std::sin(m_fPhases[2 * axis]) + std::sin(m_fPhases[2 * axis + 1]));
  const ZVec3 position{m_vBase.x + m_fValues[6] * offset[0], m_vBase.y + m_fValues[7] * offset[1],
                       m_vBase.z + m_fValues[8] * offset[2]};
  owner->SetPosition(position);

  // A reference that does not resolve falls through to face motion.
  if (const ZGEOM* lookAt = GetGeomFromRef(m_rLookAt)) {
    ZVec3 target = lookAt->GetBaseGeom()->GetCenter();
    // The centre is in the look-at geom's own space and must be in world space before the owner's
    // world position is subtracted from it.
    lookAt->GetBaseGeom()->LocalToWorldPoint(target);
    ZMat3 matrix;
    ZVec3 world;
    // Read after SetPosition, so that world holds this frame's place; the matrix read here is
    // overwritten by the new facing.
    owner->GetWorldTransform(matrix, world);
    ZVec3 direction;
    ZVec3::Sub(direction, target, world);
    ZMat3::SetFromDirection(matrix, &direction, nullptr);
    // The facing changes; the geom stays where this step put it.
    owner->SetWorldTransform(matrix, world);
  } else if (m_bFaceMotion) {
    ZVec3 direction;
    ZVec3::Sub(direction, position, m_vPrevious);
    // Must follow the subtraction, or the direction would be zero.
    m_vPrevious = position;
    ZMat3 matrix;
    ZMat3::SetFromDirection(matrix, &direction, nullptr);
    owner->SetMatrix(matrix);
  }
}

}  // namespace vq
