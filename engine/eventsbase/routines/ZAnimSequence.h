// ZAnimSequence ("ZGEOM_AnimSequence", "AnimSequence"): switches a scene between three sets of
// geoms, A (before), B (while it runs) and C (after).
//
// Switching from set X to set Y disables every geom of X that is not in Y and enables (and
// initialises) every geom of Y that is not in X. With "m_bClone" the sets' own geoms are left
// as they are: a geom entering is cloned into the parent group of this event's geom and the
// clone enabled, and a geom leaving has its clone deleted.
// The start message switches A → B once (a second start while running does nothing); after
// "m_fDuration" seconds the sequence switches B → C and stops its updates. "SetPostLevel"
// switches A → B, then B → C. Scene values: "m_StartMessage" (a message name), "m_SetA",
// "m_SetB", "m_SetC" (geoms), "m_fDuration" (seconds), "m_bClone". Messages are answered as
// handled (1). Saved games keep the run: running, the start time, the clones made (pairs of
// set member and clone) and whether it updates.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZAnimSequence final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // Takes the geoms of `from` out and puts those of `to` in (see above).
  void Switch(const std::vector<ZGEOMREF>& from, const std::vector<ZGEOMREF>& to);
  // The clone made for a set member, 0 when it has none.
  ZGEOMREF CloneOf(ZGEOMREF member) const;

  std::uint16_t m_StartMessage = 0;
  std::vector<ZGEOMREF> m_SetA, m_SetB, m_SetC;
  float m_fDuration = 0.0f;  // seconds from the start message to the switch to C
  bool m_bClone = false;
  bool m_bRunning = false;
  EngineTicks m_StartTime = 0;

 private:
  static void ClonesField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object);
  std::uint16_t m_SetPostLevel = 0;
  std::vector<std::pair<ZGEOMREF, ZGEOMREF>> m_Clones;  // set member → its clone
};

void LinkAnimSequence();

}  // namespace vq
