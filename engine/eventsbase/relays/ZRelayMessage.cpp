/*
 * Passes a message that reaches a geom on to other geoms, at once or after a delay. Scene loading
 * fills in the trigger, relayed message and targets through the setters, which share TakeMessages
 * for the two message values. OnMessage then matches the trigger; the list relay either calls
 * SendToTargets directly or notes the time and lets OnFrameUpdate send later. Both classes hold a
 * RelayGuard on m_bRelaying while they send, since a receiver can send back into the relay or
 * delete it.
 */
#include "engine/eventsbase/relays/ZRelayMessage.h"

#include <cmath>
#include <iterator>

#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZRelayMessage, ZGEOM, RelayMessage, 0, 0x20, &ZRelayMessage::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(ZRelayMessageList, ZGEOM, RelayMessageList, 0, 0x20, &ZRelayMessageList::s_SceneValues);

void LinkRelays() {}

namespace relaymessage {

// Clears a relay's re-entry flag when the pass ends, unless the event is gone by then.
class RelayGuard {
 public:
  RelayGuard(ZEventBase* event, bool& flag) : m_Ref(event->GetRef()), m_pEvent(event), m_Flag(flag) {
    m_Flag = true;
  }
  // m_Flag refers to a member of the event, so writing it after the event was deleted would write
  // to freed memory. The pointer is only compared, not followed; the ref lookup tells whether the
  // event still exists.
  ~RelayGuard() {
    if (GetEventFromRef(m_Ref) == m_pEvent) m_Flag = false;
  }
  RelayGuard(const RelayGuard&) = delete;
  RelayGuard& operator=(const RelayGuard&) = delete;

 private:
  ZEVENTREF m_Ref;
  ZEventBase* m_pEvent;
  bool& m_Flag;
};

// Returns whether a message value was accepted, while taken tells whether the key was one of the
// two at all. Callers need both: a refused m_Trigger ends the lookup with false, whereas another
// key goes on to the class's own values.
bool TakeMessages(ISerializerStream& stream, const ZPackedItem& value, std::uint16_t& trigger,
                  std::uint16_t& relayed, bool& taken) {
  taken = true;
  if (sceneprop::Is(stream, value.key, "m_Trigger")) return eventvalues::AsMessage(value, trigger);
  if (sceneprop::Is(stream, value.key, "m_RelayedMessage")) return eventvalues::AsMessage(value, relayed);
  taken = false;
  return false;
}

}  // namespace relaymessage

// --- ZRelayMessage

static constexpr ZSceneValue kZRelayMessageValueRows[] = {
    {"m_Trigger", ZSceneValueType::kString},
    {"m_RelayedMessage", ZSceneValueType::kString},
    {"m_rTarget", ZSceneValueType::kGeoms},
    {"m_bDirect", ZSceneValueType::kBool},
};
const ZSceneValues ZRelayMessage::s_SceneValues{kZRelayMessageValueRows, std::size(kZRelayMessageValueRows)};

bool ZRelayMessage::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  bool taken = false;
  const bool ok = relaymessage::TakeMessages(stream, value, m_Trigger, m_RelayedMessage, taken);
  if (taken) return ok;
  if (sceneprop::Is(stream, value.key, "m_bDirect") && value.kind == ZPackedItem::kBool) {
    m_bDirect = value.boolean;
    return true;
  }
  return false;
}

bool ZRelayMessage::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                  const std::vector<ZPackedItem>& elements) {
  return sceneprop::Is(stream, key, "m_rTarget") && eventvalues::AsGeomRef(elements, m_rTarget, "RelayMessage");
}

void ZRelayMessage::CopyFrom(const ZEventBase* source) {
  const auto* other = dynamic_cast<const ZRelayMessage*>(source);
  if (!other) return;
  m_Trigger = other->m_Trigger;
  m_RelayedMessage = other->m_RelayedMessage;
  m_rTarget = other->m_rTarget;
}

int ZRelayMessage::OnMessage(std::uint16_t message, std::uint32_t data) {
  std::uint16_t relayed;
  // With trigger 5 and relayed message 9, a 5 goes out as 9 and a 7 is ignored. With both 0, a 7
  // goes out as 7. A trigger of 0 with a relayed message set matches only message 0.
  if (message == m_Trigger) {
    relayed = m_RelayedMessage;
  } else if (m_Trigger == 0 && m_RelayedMessage == 0) {
    relayed = message;
  } else {
    return 0;
  }
  if (m_bRelaying) return 0;
  relaymessage::RelayGuard guard(this, m_bRelaying);
  ZGEOM* owner = GetOwnerGeom();
  ZGEOM* target = GetGeomFromRef(m_rTarget);
  // Direct delivery needs a target that resolves and is a group; otherwise the message goes by ref
  // from the owner, even with m_bDirect set.
  if (target && m_bDirect && target->IsKindOf<ZGROUP>()) {
    target->ReceiveMessage(relayed, data, nullptr);
  } else {
    owner->SendMessageToRef(m_rTarget, relayed, data);
  }
  return 0;
}

// --- ZRelayMessageList

static constexpr ZSceneValue kZRelayMessageListValueRows[] = {
    {"m_Trigger", ZSceneValueType::kString},
    {"m_RelayedMessage", ZSceneValueType::kString},
    {"m_Targets", ZSceneValueType::kGeoms},
    {"m_fDelay", ZSceneValueType::kFloat},
};
const ZSceneValues ZRelayMessageList::s_SceneValues{kZRelayMessageListValueRows,
                                                    std::size(kZRelayMessageListValueRows)};

bool ZRelayMessageList::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  bool taken = false;
  const bool ok = relaymessage::TakeMessages(stream, value, m_Trigger, m_RelayedMessage, taken);
  if (taken) return ok;
  return sceneprop::Is(stream, value.key, "m_fDelay") && sceneprop::AsFloat(value, m_fDelay);
}

bool ZRelayMessageList::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                      const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_Targets")) return false;
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, "RelayMessageList")) return false;
  m_Targets.assign(refs.begin(), refs.end());
  return true;
}

const RTP::cDescriptor* ZRelayMessageList::GetPropertyDescriptor() const {
  static const RTP::cProperty kSaved[] = {
      eventsave::Field("m_fTriggerTime", &ZRelayMessageList::m_fTriggerTime),
      eventsave::FrameUpdateField<ZRelayMessageList>(),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void ZRelayMessageList::CopyFrom(const ZEventBase* source) {
  const auto* other = dynamic_cast<const ZRelayMessageList*>(source);
  if (!other) return;
  m_Trigger = other->m_Trigger;
  m_RelayedMessage = other->m_RelayedMessage;
  m_fDelay = other->m_fDelay;
  m_fTriggerTime = other->m_fTriggerTime;
  // Targets already here stay in front: copying a source with targets 3 and 4 onto a relay holding
  // 2 gives 2, 3, 4, and copying twice lists them twice.
  m_Targets.insert(m_Targets.end(), other->m_Targets.begin(), other->m_Targets.end());
}

int ZRelayMessageList::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (message != m_Trigger) return 0;
  if (m_fDelay == 0.0f) {
    SendToTargets(data);
  } else {
    // Game time runs at 1024 units to the second, so a trigger at 2048 is stored as 2.0 seconds.
    // The trigger's data is not kept, which is why the delayed send passes 0.
    m_fTriggerTime = float(eventvalues::Now()) / 1024.0f;
    EnableFrameUpdate(false);
  }
  return 0;
}

void ZRelayMessageList::OnFrameUpdate() {
  // A delay that is not a number relays at the next frame rather than never.
  const double due = std::trunc((double(m_fTriggerTime) + double(m_fDelay)) * 1024.0);
  // Both sides are in the units of Now(): a trigger at 2.0 seconds with a delay of 0.5 is due at
  // 2560, and the first frame at or after that sends.
  if (double(eventvalues::Now()) < due) return;
  // Taken before the send because a receiver may delete this event, after which its members must
  // not be touched.
  const ZEVENTREF self = GetRef();
  SendToTargets(0);
  if (GetEventFromRef(self) == this) DisableFrameUpdate();
}

void ZRelayMessageList::SendToTargets(std::uint32_t data) {
  if (m_bRelaying) return;
  relaymessage::RelayGuard guard(this, m_bRelaying);
  const ZEVENTREF self = GetRef();
  ZGEOM* owner = GetOwnerGeom();
  // A receiver may change the list or delete this relay: walk a copy, and stop when it is gone.
  const std::vector<ZGEOMREF> targets = m_Targets;
  for (ZGEOMREF target : targets) {
    owner->SendMessageToRef(target, m_RelayedMessage, data);
    if (GetEventFromRef(self) != this) return;
  }
}

}  // namespace vq
