// ZVelmorActionPackUnpackSuitcase (0x1000001A): the player packs his sniper rifle into its
// suitcase or takes it out, as a small staged scene. The stage is a level geom holding the
// markers "Pos_Suitcase" (where the case lies), "Pos_Velmor_Retrieve" (where he stands, facing
// away from its forward) and three camera positions with their targets; the positional camera
// starts on the first and moves on at the steps.
//
// Each frame callback of the animation is the next step (m_nStep counts them):
//   step  pack                                         unpack
//   0     camera 2                                     the case leaves his left hand, set down
//   1     the rifle leaves his hands into the case     camera 2
//   2     the case comes into his left hand            the rifle comes out into his right hand
//   3     camera 3                                     camera 3
//   4     the action ends                              the action ends
// Packing calls back at frames 12, 122, 135, 139 and the last; unpacking at its first key-5 and
// key-0 events, its end frame (85 percent of the last when he was crouched, and he ends
// crouched), 30 and 172. Ended early, the steps up to 2 are done at once, so the rifle and the
// case are never left between hand and case. It also ends with its animation: a callback
// frame past the end frame (a crouched unpack stops short of frame 172) never comes.
//
// Refused at the start (false, with a log line): no case, no rifle, a case that cannot take
// the rifle when packing, a case that does not hold it when unpacking.
#pragma once

#include <cstdint>

#include "velmor3/characters/zvelmor3actions/carry/ZVelmorCarryAction.h"

namespace vq {

class ZItemContainer;

class ZVelmorActionPackUnpackSuitcase final : public ZVelmorCarryAction {
 public:
  static constexpr std::int32_t kActionId = 0x1000001A;
  static constexpr float kPackFrames[4] = {12.0f, 122.0f, 135.0f, 139.0f};  // and the last
  static constexpr float kUnpackFrames[2] = {30.0f, 172.0f};
  static constexpr int kUnpackKeyA = 5;
  static constexpr int kUnpackKeyB = 0;
  static constexpr float kCrouchedPart = 0.85f;
  static constexpr std::int32_t kStanceCrouched = 0x800;
  static constexpr std::uint32_t kModelRenderFlag = 0x1000;
  static constexpr float kCaseDrop = 1.5f;     // the packed case lies this far below its marker
  static constexpr float kSetDownDrop = 1.0f;  // the unpacked case is set down this far lower
  static constexpr float kRetrieveStartFrame = 41.0f;
  static constexpr const char* kShellBone = "w_bone_shell";
  static constexpr const char* kCasePackAnimation = "/Movement/Pack_Suitcase";
  static constexpr const char* kCaseUnpackAnimation = "/Movement/Suitcase";
  static constexpr const char* kRiflePackAnimation = "/Movement/Pack_Sniper";
  static constexpr const char* kRifleRetrieveAnimation = "/Movement/Retrive_Sniper";
  static constexpr const char* kCaseMarker = "Pos_Suitcase";
  static constexpr const char* kStandMarker = "Pos_Velmor_Retrieve";
  // In their order in m_rCameras: three positions, then their three targets.
  static constexpr const char* kCameraNames[6] = {"Cam01_Start",        "Cam02_Start",        "Cam03_Start",
                                                  "Cam01_Target_Start", "Cam02_Target_Start", "Cam03_Target_Start"};

  explicit ZVelmorActionPackUnpackSuitcase(ZVelmor3* player) : ZVelmorCarryAction(kActionId, player, true) {}

  bool Begin() override;
  bool OnAnimationEvent() override;
  bool Update() override;
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorActionPackUnpackSuitcase"; }

  // m_rObject is the suitcase, m_rSecond the stage.
  ZGEOMREF m_rRifle = 0;
  std::int32_t m_nPack = 0;  // non-zero packs
  std::uint8_t m_nCrouched = 0;
  ZGEOMREF m_rCameras[6] = {0, 0, 0, 0, 0, 0};

 private:
  ZItemContainer* Suitcase() const;
  ZItem* Rifle() const;
  void SetUpStage();
  // The camera on position `index` (0 to 2) looking at its target.
  void MoveCamera(int index, bool push);
  void DoStep(int step);
  bool m_bStaged = false;
  bool m_bCameraPushed = false;
};

// The factory's maker: the starter's suitcase, rifle, animation, direction and stage, and
// whether he is crouched now, from the action pool; null when it is full.
ZLnkAction* MakePackUnpackSuitcaseAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionPackUnpackSuitcase) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
