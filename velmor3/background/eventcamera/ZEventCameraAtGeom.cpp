/*
 * Shows a timed picture-in-picture view on request. Scene values arrive through SetSceneProperty
 * and SetSceneArray; the Activate message then swaps the earlier view for a new one and turns
 * frame updates on, and OnFrameUpdate feeds the frame time to Step until the duration is reached
 * and the view is removed. m_iViewKey links the two halves: it keeps the id AddView gave, which
 * the later RemoveView needs.
 */
#include "velmor3/background/eventcamera/ZEventCameraAtGeom.h"

#include <iterator>
#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/camera/ZWQ3CameraEventCameraClass.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

// Registered for messages alone: Activate switches frame updates on, and Step or a refused view
// switches them off again.
VQ_ROUTINE_CLASS_WITH_VALUES(ZEventCameraAtGeom, ZGEOM, EventCameraAtGeom, 0, kEventKindMessage,
                             &ZEventCameraAtGeom::s_SceneValues);

void LinkEventCameraAtGeom() {}

namespace eventcameraatgeom {

ZMessageId Activate("Activate");

constexpr ZSceneValue kValueRows[] = {
    {"m_rCameraGeom", ZSceneValueType::kGeoms},
    {"m_rLookAtGeom", ZSceneValueType::kGeoms},
    {"m_iDuration", ZSceneValueType::kInt},
};

// The game's picture-in-picture camera; null when the level has none.
ZWQ3CameraEventCameraClass* EventCamera() {
  ZWQ3GameData* data = ZWQ3GameData::Get();
  return data ? data->m_pPipCamera : nullptr;
}

}  // namespace eventcameraatgeom

const ZSceneValues ZEventCameraAtGeom::s_SceneValues{eventcameraatgeom::kValueRows,
                                                     std::size(eventcameraatgeom::kValueRows)};

const RTP::cDescriptor* ZEventCameraAtGeom::GetPropertyDescriptor() const {
  using eventsave::Field;
  // The view id and the frame-update state are saved along with the elapsed time, so that after a
  // load Step can go on counting and still name the view to remove.
  static const RTP::cProperty kSaved[] = {
      Field("m_rCameraGeom", &ZEventCameraAtGeom::m_rCameraGeom),
      Field("m_rLookAtGeom", &ZEventCameraAtGeom::m_rLookAtGeom),
      Field("m_iDuration", &ZEventCameraAtGeom::m_iDuration),
      Field("m_fElapsed", &ZEventCameraAtGeom::m_fElapsed),
      Field("m_iViewKey", &ZEventCameraAtGeom::m_iViewKey),
      eventsave::FrameUpdateField<ZEventCameraAtGeom>(),
  };
  static const RTP::cDescriptor kDescriptor{nullptr, kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

bool ZEventCameraAtGeom::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (sceneprop::Is(stream, value.key, "m_iDuration")) return sceneprop::AsInt(value, m_iDuration);
  return false;
}

bool ZEventCameraAtGeom::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                       const std::vector<ZPackedItem>& elements) {
  ZGEOMREF* target = sceneprop::Is(stream, key, "m_rCameraGeom")   ? &m_rCameraGeom
                     : sceneprop::Is(stream, key, "m_rLookAtGeom") ? &m_rLookAtGeom
                                                                   : nullptr;
  if (!target) return false;
  std::vector<std::uint32_t> refs;
  ZGEOM* owner = GetOwnerGeom();
  // A list that cannot be read leaves the old reference in place; an empty one sets 0, and of
  // several entries the first counts.
  if (!sceneprop::AsGeomRefs(elements, refs, owner ? owner->GetBaseGeom()->GetDisplayName() : "EventCameraAtGeom"))
    return false;
  *target = refs.empty() ? 0 : refs.front();
  return true;
}

int ZEventCameraAtGeom::OnMessage(std::uint16_t message, std::uint32_t /*data*/) {
  // The zero test keeps an unresolved id from matching message 0.
  if (eventcameraatgeom::Activate.Id() != 0 && message == eventcameraatgeom::Activate.Id()) Activate();
  return 0;
}

void ZEventCameraAtGeom::Activate() {
  ZWQ3CameraEventCameraClass* events = eventcameraatgeom::EventCamera();
  DisableFrameUpdate();
  // The old view goes before a new one is asked for: m_iViewKey has room for one id, and
  // overwriting it would lose the means to remove the old view.
  if (m_iViewKey != 0 && events) events->RemoveView(m_iViewKey);
  m_iViewKey = 0;
  EnableFrameUpdate(false);
  m_fElapsed = 0.0f;
  ZGEOM* from = GetGeomFromRef(m_rCameraGeom);
  ZGEOM* lookAt = GetGeomFromRef(m_rLookAtGeom);
  // A look-at reference that resolves to nothing falls back to the camera geom's own transform.
  if (events && from) {
    const std::int32_t type =
        lookAt ? ZWQ3CameraEventCameraClass::kGeomToGeom : ZWQ3CameraEventCameraClass::kGeomTransform;
    m_iViewKey = events->AddView(from, type, nullptr, lookAt, nullptr, 0);
  }
  std::string path;
  if (ZGEOM* owner = GetOwnerGeom()) owner->GetPathName(path, false);
  // A non-zero key implies that events is not null, since AddView was called through it above.
  if (m_iViewKey != 0) {
    events->SetFov(kViewFov);
    Log("EventCameraAtGeom: \"%s\" shows view %d in the picture-in-picture window for %d s", path.c_str(),
        int(m_iViewKey), int(m_iDuration));
  } else {
    DisableFrameUpdate();
    Log("EventCameraAtGeom: \"%s\" gets no view (%s)", path.c_str(),
        !events ? "the level has no event camera" : !from ? "no camera geom" : "the event camera refused it");
  }
}

void ZEventCameraAtGeom::Step(float seconds) {
  m_fElapsed += seconds;
  // With a duration of 5 the view goes on the first step that brings m_fElapsed to 5 or more. A
  // duration of 0 counts on without an end, and a negative one ends at the first step.
  if (m_iDuration == 0 || m_fElapsed < float(m_iDuration)) return;
  DisableFrameUpdate();
  if (m_iViewKey == 0) return;
  if (ZWQ3CameraEventCameraClass* events = eventcameraatgeom::EventCamera()) events->RemoveView(m_iViewKey);
  std::string path;
  if (ZGEOM* owner = GetOwnerGeom()) owner->GetPathName(path, false);
  Log("EventCameraAtGeom: \"%s\" takes view %d away after %d s", path.c_str(), int(m_iViewKey), int(m_iDuration));
  m_iViewKey = 0;
}

void ZEventCameraAtGeom::OnFrameUpdate() { Step(g_pSys ? g_pSys->FrameSeconds() : 0.0f); }

}  // namespace vq
