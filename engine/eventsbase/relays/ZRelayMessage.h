// Message relays: events that pass a message their geom receives on to other geoms.
//
// ZRelayMessage ("ZGEOM_RelayMessage", "RelayMessage"): when its geom receives the trigger, it
// sends the relayed message with the same data to the target, from its geom; with "direct" and
// a group target the message goes straight into the group (ZGEOM::ReceiveMessage). A trigger
// and relayed message both 0 pass every message on unchanged. Scene values: "m_Trigger",
// "m_RelayedMessage" (message names), "m_rTarget" (one geom), "m_bDirect".
//
// ZRelayMessageList ("ZGEOM_RelayMessageList", "RelayMessageList"): on the trigger it sends the
// relayed message to each target in order, at once with the trigger's data, or after
// "m_fDelay" seconds with no data (a trigger while a relay waits restarts the delay). Scene
// values: "m_Trigger", "m_RelayedMessage", "m_Targets" (geoms), "m_fDelay" (seconds, 0 = at
// once). Saved state: the trigger time (seconds of game time).
//
// A relay that a message reaches again while it is passing one on (relays wired in a circle)
// drops it: the circle is cut at the relay where it closes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZRelayMessage final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  // Trigger, relayed message and target; not "direct".
  void CopyFrom(const ZEventBase* source) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  std::uint16_t m_Trigger = 0;
  std::uint16_t m_RelayedMessage = 0;
  ZGEOMREF m_rTarget = 0;
  bool m_bDirect = false;

 private:
  bool m_bRelaying = false;
};

class ZRelayMessageList final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  void OnFrameUpdate() override;
  // The relayed message with `data` to each target in order, from the geom.
  void SendToTargets(std::uint32_t data);
  // Trigger, relayed message, delay and trigger time; the source's targets are appended.
  void CopyFrom(const ZEventBase* source) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  // Saved games keep the trigger time and whether a delayed relay is pending.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  std::uint16_t m_Trigger = 0;
  std::uint16_t m_RelayedMessage = 0;
  std::vector<ZGEOMREF> m_Targets;
  float m_fDelay = 0.0f;        // seconds; 0 relays at once
  float m_fTriggerTime = 0.0f;  // seconds of game time of the pending trigger

 private:
  bool m_bRelaying = false;
};

void LinkRelays();

}  // namespace vq
