// CTelePortList ("ZLIST_TeleportList", "TeleportList"): turns the list geom it sits on into the
// destinations of one geom, "m_rTeleportGeom"; the members are the destinations, in table
// order. The debug cheat menu steps through them (TeleportNext).
//
// Init sets the current index to 0 and publishes the event's handle as the level value
// "rTeleportList" (taken back when the event stops, if it is still the one published).
// Scene values: "m_rTeleportGeom", "m_iReserved" (copied with the event, not used by it).
// A saved game keeps the current index, the reserved number and the moved geom. An index that
// lies outside the list when a step is taken (a damaged save, a list that lost members) is
// first brought into it, so a step always lands on a member.
#pragma once

#include <cstdint>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZLIST;

class CTelePortList : public CBaseEvent<ZLIST>, public IScenePropertyTarget {
 public:
  static constexpr const char* kLevelValue = "rTeleportList";

  void OnInit() override;
  void OnStop() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // Moves the teleport geom to the destination `step` places after the current one (a negative
  // step goes back, wrapping): a player is placed as a linked object places itself, any other
  // geom through its world transform. Nothing moves without destinations, when the destination
  // or the geom does not resolve.
  void TeleportNext(std::int32_t step);

  std::uint32_t m_iCurrent = 0;  // saved: index of the current destination
  std::int32_t m_iReserved = 0;  // scene and saved
  ZGEOMREF m_rTeleportGeom = 0;  // scene and saved
};

// The level's teleport list (the event "rTeleportList" names), or null.
CTelePortList* GetLevelTeleportList();

// A program that links this library statically calls it once, so the registration is kept.
void LinkTeleportList();

}  // namespace vq
