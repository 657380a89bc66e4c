// ZVelmorActionDropDeadBody (id 0x10000009): the player disposes of the body he drags, into a
// body container, over a rail, down a chute or onto a table. The variant says which: 2, 3 and 6
// the three kinds of body container, 4 a rail, 5 a chute, 7 a table.
//
// Begin finds where the player stands for it (the drop transform; none: the action does not
// start), ends the drag, shows the body from a positional camera (over a rail the level's event
// camera shows the fall instead, when it is free and there is room), plays the player's and the
// body's disposal animations and locks the controls. At the player's animation's end the body
// goes where the variant sends it (into the container, dead over the rail, limp down the
// chute); the action ends the frame after. OnEnd gives back what Begin took, and only that: a
// disposal refused at its start leaves the camera, the controls and the body as they were.
//
// Refused at the start, with a log line: a body that is gone or no character of the game, a
// container variant whose container is gone, has no body container or is full, a rail variant
// without a rail, a table without its "TableBox".
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZWQ3Actor;

class ZVelmorActionDropDeadBody : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000009;
  enum Variant : std::int32_t {
    kContainerKind1 = 2,
    kContainerKind0 = 3,
    kRail = 4,
    kChute = 5,
    kContainerKind2 = 6,
    kTable = 7,
  };
  enum Step : std::int32_t { kStepStarting = 0, kStepPlaying = 2, kStepDone = 3 };
  // The table's two sides: where the player stands in the "TableBox" frame.
  static constexpr float kTableSide[3] = {-20.0f, -35.0f, 100.0f};
  // The rail camera: its start above the drop point, the room it needs behind the rail and
  // below, and how far it looks.
  static constexpr float kRailCameraRise = 150.0f;
  static constexpr float kRailCameraBack = 150.0f;
  static constexpr float kRailCameraMinBack = 100.0f;
  static constexpr float kRailCameraBackMargin = 10.0f;
  static constexpr float kRailCameraDown = 350.0f;
  static constexpr float kRailCameraMinDown = 250.0f;
  static constexpr std::int32_t kEventViewFallingBody = 9;
  // The positional camera's probes: from 100 above the chest, this far in each direction.
  static constexpr float kCameraRise = 100.0f;
  static constexpr float kCameraProbe = 300.0f;
  // Frames before the rail animation's end when the body goes over.
  static constexpr float kRailEarlyFrames = 8.0f;

  explicit ZVelmorActionDropDeadBody(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}

  bool Begin() override;
  bool OnAnimationEvent() override;
  // False (the action ends) once the body has gone; when the player's animation could not be
  // played, the body goes at the first update instead of waiting for a callback that never comes.
  bool Update() override;
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorActionDropDeadBody"; }
  // The player's and the body's animations for the variant; another variant is a programming
  // error.
  virtual void PlayDisposalAnimations();

  // The transform the player disposes from, into m_DropRotation / m_vDropPosition; false when
  // the variant finds none.
  bool FindDropTransform();
  // The positional camera's point: the freest of the four horizontal directions of the player's
  // frame from 100 above `chest` (ties: +x, -x, +z, -z).
  ZVec3 FindCameraPoint(const ZVec3& chest) const;
  // The rail camera's point; false when there is no room for it.
  bool FindRailCameraPoint(ZVec3& point) const;

  ZGEOMREF m_rBody = 0;
  ZGEOMREF m_rContainer = 0;  // the container's (or table's) group; 0 for rails and chutes
  const Animation::Header* m_pAnimation = nullptr;
  std::int32_t m_nVariant = 0;
  std::int32_t m_nStep = kStepStarting;
  ZMat3 m_DropRotation;
  ZVec3 m_vDropPosition{0.0f, 0.0f, 0.0f};

 private:
  ZWQ3Actor* Body() const;
  // What Begin took, for OnEnd to give back.
  bool m_bStarted = false;
  bool m_bPositionalCamera = false;
};

// The disposal the player's last start asked for (body, variant, container, animation), from
// the action pool; null when the pool is full.
ZLnkAction* MakeDropDeadBodyAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionDropDeadBody) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
