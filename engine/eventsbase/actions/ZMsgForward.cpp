/*
 * Relays the messages of one geom to another, optionally just one kind. OnInit picks a target only
 * when none is set, so scene values must be in place before it runs. OnMessage then sends
 * synchronously from the owner, with m_bForwarding marking a send in progress.
 */
#include "engine/eventsbase/actions/ZMsgForward.h"

#include <iterator>

#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZMsgForward, ZGEOM, MsgForward, 0, 0x220, &ZMsgForward::s_SceneValues);

void LinkMsgForward() {}

static constexpr ZSceneValue kZMsgForwardValueRows[] = {
    {"m_rForwardTo", ZSceneValueType::kGeoms},
    {"m_Filter", ZSceneValueType::kString},
};
const ZSceneValues ZMsgForward::s_SceneValues{kZMsgForwardValueRows, std::size(kZMsgForwardValueRows)};

bool ZMsgForward::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  return sceneprop::Is(stream, value.key, "m_Filter") && eventvalues::AsMessage(value, m_Filter);
}

bool ZMsgForward::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  return sceneprop::Is(stream, key, "m_rForwardTo") && eventvalues::AsGeomRef(elements, m_rForwardTo, "MsgForward");
}

// A source of another type is ignored. m_bForwarding is not copied, so a copy made during a send
// starts out idle.
void ZMsgForward::CopyFrom(const ZEventBase* source) {
  const auto* other = dynamic_cast<const ZMsgForward*>(source);
  if (!other) return;
  m_rForwardTo = other->m_rForwardTo;
  m_Filter = other->m_Filter;
}

void ZMsgForward::OnInit() {
  if (m_rForwardTo != 0) return;
  const ZBaseGeom* parent = GetOwnerGeom()->GetBaseGeom()->GetParent();
  m_rForwardTo = parent ? GetRefFromGeom(parent->GetGeom()) : 0;
}

int ZMsgForward::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (m_bForwarding || (m_Filter != 0 && message != m_Filter)) return 0;
  ZGEOM* owner = GetOwnerGeom();
  ZGEOM* target = GetGeomFromRef(m_rForwardTo);
  if (!target || target == owner) return 0;
  // The handle is taken before the send because the receiver may cause this event to be destroyed.
  // Afterwards the member is written only if the handle still leads to this object; otherwise the
  // write would touch freed memory.
  const ZEVENTREF self = GetRef();
  m_bForwarding = true;
  owner->SendMessageTo(target, message, data);
  if (GetEventFromRef(self) == this) m_bForwarding = false;
  return 0;
}

}  // namespace vq
