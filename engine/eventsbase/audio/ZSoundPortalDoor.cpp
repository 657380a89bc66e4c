#include "engine/eventsbase/audio/ZSoundPortalDoor.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZSoundPortalDoor, ZGEOM, SoundPortal, 0, kEventFrameUpdate,
                             &ZSoundPortalDoor::s_SceneValues);

void LinkSoundPortalDoor() {}

namespace {

// Openings closer than this are the same: a door at rest hands nothing over.
constexpr float kDoorOpeningStep = 0.001f;

std::string DoorPath(const ZEventBase& event) {
  std::string path;
  if (const ZGEOM* owner = event.GetOwner()) owner->GetPathName(path, false);
  return path;
}

ZVec3 DoorForward(const ZGEOM& geom) {
  ZMat3 rotation;
  geom.GetBaseGeom()->GetMatrix(rotation);
  return rotation.row0;
}

}  // namespace

static constexpr ZSceneValue kZSoundPortalDoorValueRows[] = {
    {"m_rRoom", ZSceneValueType::kGeoms},
    {"m_iPortal", ZSceneValueType::kInt},
    {"m_fOpenAngle", ZSceneValueType::kFloat},
};
const ZSceneValues ZSoundPortalDoor::s_SceneValues{kZSoundPortalDoorValueRows, std::size(kZSoundPortalDoorValueRows)};

const RTP::cDescriptor* ZSoundPortalDoor::GetPropertyDescriptor() const {
  using T = ZSoundPortalDoor;
  using eventsave::Field;
  static const RTP::cProperty properties[] = {
      Field("m_rRoom", &T::m_rRoom),
      Field("m_iPortal", &T::m_iPortal),
      Field("m_fOpenAngle", &T::m_fOpenAngle),
      Field("m_vClosedForward", &T::m_vClosedForward),
      Field("m_fOpening", &T::m_fOpening),
      eventsave::FrameUpdateField<T>(),
  };
  static const RTP::cDescriptor descriptor{ZEventBase::GetPropertyDescriptor(), properties,
                                           int(std::size(properties))};
  return &descriptor;
}

bool ZSoundPortalDoor::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (sceneprop::Is(stream, value.key, "m_iPortal")) return sceneprop::AsInt(value, m_iPortal);
  if (sceneprop::Is(stream, value.key, "m_fOpenAngle")) return sceneprop::AsFloat(value, m_fOpenAngle);
  return false;
}

bool ZSoundPortalDoor::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                     const std::vector<ZPackedItem>& elements) {
  return sceneprop::Is(stream, key, "m_rRoom") && eventvalues::AsGeomRef(elements, m_rRoom, DoorPath(*this).c_str());
}

void ZSoundPortalDoor::OnInit() {
  const ZSceneServices* scene = FindSceneServices();
  if (scene && scene->IsRestoringSavedGame()) return;
  if (const ZGEOM* owner = GetOwnerGeom()) m_vClosedForward = DoorForward(*owner);
  m_fOpening = 0.0f;
}

float ZSoundPortalDoor::OpeningFor(const ZVec3& closed, const ZVec3& forward, float openAngle) {
  const float wide = openAngle > 0.0f ? openAngle : kWideOpenDegrees;  // NaN fails the test
  const float lengths = ZVec3::Length(forward) * ZVec3::Length(closed);
  if (!(lengths > 0.0f)) return 0.0f;
  const float cosine = std::clamp(ZVec3::Dot(forward, closed) / lengths, -1.0f, 1.0f);
  const float degrees = std::acos(cosine) * 57.29578f;
  return std::clamp(degrees / wide, 0.0f, 1.0f);
}

void ZSoundPortalDoor::OnFrameUpdate() {
  const ZGEOM* owner = GetOwnerGeom();
  ZDllSound* engine = GetSoundEngine();
  if (!owner || !engine) return;
  const ZGEOM* room = GetGeomFromRef(m_rRoom);
  if (!room || !room->IsKindOf<ZROOM>()) return;
  const float opening = OpeningFor(m_vClosedForward, DoorForward(*owner), m_fOpenAngle);
  if (m_bSent && std::fabs(opening - m_fOpening) < kDoorOpeningStep) return;
  if (m_bSent && (opening > 0.0f) != (m_fOpening > 0.0f))
    Log("SoundPortal: \"%s\" %s portal %d of its room", DoorPath(*this).c_str(), opening > 0.0f ? "opens" : "closes",
        int(m_iPortal));
  m_fOpening = opening;
  m_bSent = true;
  engine->SetPortalOpening(static_cast<const ZROOM*>(room)->m_lSoundGraphNode, m_iPortal, opening);
}

}  // namespace vq
