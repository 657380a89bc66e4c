// ZVelmorActionPackUnpackRifle (0x10000044): the player packs the rifle he holds into its
// flight case, or takes it out, as a short staged scene: the level's routine ("PackFlightCase"
// or "UnPackFlightCase") is moved onto him and activated, and the positional camera looks on
// from the routine's camera geoms.
//
// His animation plays from its first frame to its last (85 percent of it when he was crouched,
// and he ends crouched); its events with keys 16 and 17 are the two steps:
// - packing: the case is set on the floor before him and plays its packing animation; at the
//   first step the rifle leaves his right hand and goes into the case, stowed (state 2); at the
//   second he takes the case into his left hand;
// - unpacking: the case plays its unpacking animation; at the first step the case leaves his
//   left hand and lies where he stands, and the camera moves on; at the second the rifle comes
//   out of the case into his right hand and the HUD shows it.
// It ends with its animation. Refused at the start (false, with a log line): no case, no rifle,
// a case that cannot take the rifle when packing, a case that does not hold it when unpacking.
// At the end the routine stops, the camera mode is popped, and once the rifle is in his hand
// after unpacking the mission controller hears that it is assembled.
#pragma once

#include <cstdint>

#include "velmor3/characters/zvelmor3actions/carry/ZVelmorCarryAction.h"

namespace vq {

class ZItemContainer;

class ZVelmorActionPackUnpackRifle final : public ZVelmorCarryAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000044;
  static constexpr int kFirstKey = 16;
  static constexpr int kSecondKey = 17;
  static constexpr float kCrouchedPart = 0.85f;
  static constexpr std::int32_t kStanceCrouched = 0x800;
  static constexpr std::uint32_t kModelRenderFlag = 0x1000;
  static constexpr float kUnpackDrop = 2.0f;  // the case lies this far below his origin
  static constexpr const char* kPackCaseAnimation = "/Movement/Pack_Flightcaase";
  static constexpr const char* kUnpackCaseAnimation = "/Movement/Unpack_Flightcase";
  static constexpr const char* kStandMarker = "Pos_Velmor_Retrieve";
  // In their order in m_rCameras.
  static constexpr const char* kCameraNames[4] = {"Cam01_Start", "Cam02_Start", "Cam01_Target_Start",
                                                  "Cam02_Target_Start"};

  explicit ZVelmorActionPackUnpackRifle(ZVelmor3* player) : ZVelmorCarryAction(kActionId, player, true) {}

  bool Begin() override;
  bool OnAnimationEvent() override;
  bool Update() override;
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorActionPackUnpackRifle"; }

  // The end frame of an animation of `frames` frames.
  static float EndFrame(std::int32_t frames, bool crouched);

  // m_rObject is the flight case; m_rSecond the routine.
  ZGEOMREF m_rContent = 0;  // the rifle
  bool m_bPack = false;
  bool m_bCrouched = false;
  ZGEOMREF m_rCameras[4] = {0, 0, 0, 0};

 private:
  ZItemContainer* Case() const;
  ZItem* Content() const;
  // The positional camera on camera geom `camera` looking at target geom `target` (indices).
  void ShowCamera(int camera, int target, bool push);
  void PlaceRoutine();
  bool m_bStaged = false;
  bool m_bCameraPushed = false;
  bool m_bAssembled = false;
};

// The factory's maker: the starter's case, rifle, animation, direction and routine, and whether
// he is crouched now, from the action pool; null when it is full.
ZLnkAction* MakePackUnpackRifleAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionPackUnpackRifle) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
