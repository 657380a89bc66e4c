/*
 * Answers lid messages and takes one body into the container of the owning geom. OnMessage reports
 * or sets m_nState, while TakeBody works apart from it and does not look at the lid. Whether the
 * container is full is not stored but worked out from m_rBody at each call.
 */
#include "velmor3/background/bodycontainer/ZBodyContainer.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

VQ_ROUTINE_CLASS(ZBodyContainer, ZGEOM, BodyContainer, 0, kEventKindMessage);

void LinkBodyContainer() {}

namespace bodycontainermsg {
static ZMessageId ContainerState("ContainerState");
static ZMessageId ContainerOpen("ContainerOpen");
static ZMessageId ContainerClose("ContainerClose");
}  // namespace bodycontainermsg

// The id is read at each call, not cached, because it changes from 0 once a scene resolves it.
std::uint16_t ContainerStateMessage() { return bodycontainermsg::ContainerState.Id(); }
std::uint16_t ContainerOpenMessage() { return bodycontainermsg::ContainerOpen.Id(); }
std::uint16_t ContainerCloseMessage() { return bodycontainermsg::ContainerClose.Id(); }

int ZBodyContainer::OnMessage(std::uint16_t message, std::uint32_t data) {
  // Unresolved ids are 0 too, so without this test a message 0 would match ContainerState and its
  // data would be taken for a payload handle.
  if (message == 0) return 0;
  if (message == ContainerStateMessage()) {
    if (std::int32_t* const* out = ZMessagePayload<std::int32_t*>::Resolve(data); out && *out) **out = m_nState;
  } else if (message == ContainerOpenMessage()) {
    m_nState = kOpen;
  } else if (message == ContainerCloseMessage()) {
    m_nState = kClosed;
  }
  return 0;
}

const RTP::cDescriptor* ZBodyContainer::GetPropertyDescriptor() const {
  return ZEventBase::GetPropertyDescriptor();
}

// A ref whose geom is gone resolves to null, so the container becomes free again without any call
// and TakeBody may overwrite the old ref.
bool ZBodyContainer::IsFull() const { return m_rBody != 0 && GetGeomFromRef(m_rBody) != nullptr; }

bool ZBodyContainer::TakeBody(ZGEOM* body) {
  ZGEOM* owner = GetOwner();
  const char* name = owner ? owner->GetBaseGeom()->GetDisplayName() : "(none)";
  if (!body) {
    Log("Body container \"%s\": there is no body to take in\n", name);
    return false;
  }
  if (IsFull()) {
    Log("Body container \"%s\" is full; the body stays outside\n", name);
    return false;
  }
  m_rBody = GetRefFromGeom(body);
  m_bBusy = false;
  body->GetBaseGeom()->Disable();
  return true;
}

// The cast also gives null when an event of that name is of another class.
ZBodyContainer* FindBodyContainer(ZGEOM* geom) {
  return geom ? dynamic_cast<ZBodyContainer*>(geom->GetEventByName("BodyContainer")) : nullptr;
}

}  // namespace vq
