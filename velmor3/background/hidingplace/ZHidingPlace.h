// ZHidingPlace ("ZGEOM_HidingPlace", "HidingPlace"): a closet a character can hide in, an event
// on the closet geom. "actionhide" (data: the reference of who hides) takes him in and
// "actionshow" lets him out; a closet with someone inside is full.
//
// This is the least of the level's closets the player needs: who is inside, as the two
// messages (and tests) set it. The closet's doors and sounds are not here.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

class ZGEOM;

class ZHidingPlace final : public CBaseEvent<ZGEOM> {
 public:
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // Someone other than `who` is inside (one who is gone no longer counts).
  bool IsFullFor(ZGEOMREF who) const;

  ZGEOMREF m_rOccupant = 0;  // who hides in it; 0 none
};

// The geom's "HidingPlace" event; null when it has none.
ZHidingPlace* FindHidingPlace(ZGEOM* geom);
// The ids of "actionhide" and "actionshow".
std::uint16_t ActionHideMessage();
std::uint16_t ActionShowMessage();

// Keeps the class's registration linked into programs that use it.
void LinkHidingPlace();

}  // namespace vq
