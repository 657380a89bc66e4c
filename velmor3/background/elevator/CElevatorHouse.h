// CElevatorHouse ("ZGEOM_ElevatorHouse", "ElevatorHouse"): the event on an elevator car, the
// group that rides up and down its shaft. It registers the car with the game data while it
// runs (so that characters find the elevator nearest them) and answers what characters and
// bodies ask of the car:
// - "GETELEVBOUND": the car's bound, its first child of class ZELEVATORBOUND;
// - "GetHatchGeom", "GetHatchCameraGeom", "GetBodyPosGeom": the car's first child, in child
//   order, that is no linked object and whose name holds "hatch", "camera" or "bodypos"
//   (case-blind);
// - "RequestDeltaY": how far the car rose during its last frame (negative when it sank).
// The answers go into the message's payload, a ZGEOMREF* (a float* for the height), as the
// player sends them; rigid bodies ask with their own records (ZRigidBodyElevatorBound,
// ZRigidBodyDeltaY) and are answered the same. An answer of 0 means none.
//
// This is the least of the level's elevators that the player needs: the car's travel between
// floors, its doors, call buttons, queue and standing cells are not here; whatever moves the
// car (a script, a test) moves it, and the car reports its height change.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

class ZGEOM;

class CElevatorHouse final : public CBaseEvent<ZGEOM> {
 public:
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // Registers the car with the game data and finds its bound.
  void OnStage1() override;
  // The car's height change since its last frame.
  void OnFrameUpdate() override;
  // Takes the car off the game data's list.
  void OnStop() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;

  // The first child of the car, in child order, that is no linked object and whose name holds
  // `part` (compared case-blind); null when none does.
  ZGEOM* FindChildByName(const char* part) const;
  // The car's first child of class ZELEVATORBOUND; null when it has none.
  ZGEOM* FindBound() const;

  float m_fDeltaY = 0.0f;        // units the car rose during its last frame
  float m_fLastHeight = 0.0f;    // the car's world height at its last frame
  bool m_bHeightKnown = false;   // m_fLastHeight holds a height
};

// The geom's "ElevatorHouse" event; null when it has none.
CElevatorHouse* FindElevatorHouse(ZGEOM* geom);

// Keeps the classes' registrations linked into programs that use them.
void LinkElevatorHouse();

}  // namespace vq
