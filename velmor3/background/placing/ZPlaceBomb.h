// ZPlaceBomb ("ZGEOM_PlaceBomb", "PlaceBomb"): a bomb place of the level, an event on the geom
// where a remote bomb may be planted. The player is offered the planting while he stands near
// it (the offer check asks CanPlaceBomb); when he chooses it his action control sends the geom
// the message "PlaceBomb", and the place asks the installed starter (the player's code) to
// plant his bomb here.
//
// This is the least of the level's bomb places the player needs: a switch, how the planting
// is shown (the player's animation, the frame the bomb leaves his hand, the mirrored play, a
// place to step onto and one where the bomb ends up), whether the planted bomb may be picked
// up again, and the bomb that lies here. Saved: the switch and the bomb.
#pragma once

#include <cstdint>
#include <string>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

class ZGEOM;

class ZPlaceBomb final : public CBaseEvent<ZGEOM> {
 public:
  // The starter "PlaceBomb" asks: true when it started the planting. Installed by the player's
  // code; without one the message is logged and does nothing.
  using Starter = bool (*)(ZPlaceBomb& place);
  static inline Starter s_Starter = nullptr;

  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // A bomb can be planted here: the place is switched on and no bomb lies here.
  bool CanPlaceBomb() const;
  // A bomb planted here still lies here (it exists and nobody holds it).
  bool HoldsBomb() const;

  bool m_bEnabled = true;           // saved
  ZGEOMREF m_rBomb = 0;             // the bomb planted here; 0 none; saved
  std::string m_sAnimation;         // the player's planting animation (a path of his set); none
  float m_fCallbackFrame = 0.0f;    // the frame of it at which the bomb leaves his hand
  bool m_bSpecialPlay = false;      // the animation plays mirrored
  ZGEOMREF m_rApproach = 0;         // where he steps to plant it; 0 where he stands
  ZGEOMREF m_rFinal = 0;            // where the bomb ends up; 0 where he sets it down
  std::int32_t m_nActionEnable = 1;  // the planted bomb may be picked up again (non-zero)
};

// The geom's "PlaceBomb" event; null when it has none.
ZPlaceBomb* FindPlaceBomb(ZGEOM* geom);
// The message id of "PlaceBomb" (0 until a scene resolves it).
std::uint16_t PlaceBombMessage();

// Keeps the placing objects' registrations linked into programs that use them.
void LinkPlacing();

}  // namespace vq
