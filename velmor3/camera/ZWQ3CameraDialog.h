// ZWQ3CameraDialog: camera mode 8, the view of a conversation between two actors: an over-the-
// shoulder shot of one toward the other, chosen by line-of-sight tests when the actors are set
// (ComputeFraming) or placed by hand (SetFrom). The game camera letterboxes the screen around
// it; entered, it narrows the view to 81 degrees, left, it gives the width back.
//
// Framing: each actor's head point (his neck bone in his own frame; the player in first person
// or crouch-sneaking at (-1, 154, -1)), raised by 10 and taken to world, H1 and H2. Four shots
// are tried: from H1 toward H2 over the right shoulder (S1), from H2 toward H1 over the left
// (S2), and the mirrored pair (S3 left from H1, S4 right from H2). A shot stands 60 to the side
// and 40 behind the speaker's head, turned a quarter of the field of view off the listener,
// and steps 10 forward (at most five times) until both heads are in clear view; its score is
// 1.0 clear at once, 0.2 less per step. The pair with the better worse score wins, the first
// pair by a bias of 0.5 unless the first head lies on the left of the line between them (the
// line's right axis against the head's position). The camera shows the winning pair's first
// shot.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "velmor3/camera/ZWQ3CameraBase.h"

namespace vq {

class ZWQ3CameraDialog : public ZWQ3CameraBase {
 public:
  static constexpr float kFov = 81.0f;  // degrees, while the mode is current
  static constexpr float kHeadRise = 10.0f;
  static constexpr float kShoulderSide = 60.0f;
  static constexpr float kShoulderBack = 40.0f;
  static constexpr int kMaxSteps = 5;
  static constexpr float kStep = 10.0f;
  static constexpr float kStepScore = 0.2f;
  static constexpr float kPairBias = -0.5f;
  // The clear-view test: the segment lengthened by this much, four more rays this far beside
  // it, one gathering query (buffer bytes, gathered collision flags).
  static constexpr float kClearLengthen = 10.0f;
  static constexpr float kClearOffset = 10.0f;
  static constexpr std::int32_t kQueryBufferBytes = 51200;
  static constexpr std::uint32_t kCollectFlags = 32;
  // The player's head point while he looks in first person or crouch-sneaks (his own frame).
  static constexpr ZVec3 kPlayerLowHead{-1.0f, 154.0f, -1.0f};

  explicit ZWQ3CameraDialog(ZWQ3Camera* camera);

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void Update() override {}
  // Framing 1.
  void GetMatrixAndPosition(ZMat3& matrix, ZVec3& position) override;
  // Active; the game camera's field of view pushed at kFov.
  void Enter() override;
  // The field of view popped; not active.
  void Exit() override;

  // Both actors stored, the framing computed (nothing more when either does not resolve), the
  // blend values cleared.
  void SetActors(ZGEOM* first, ZGEOM* second);
  // The actors exchanged and the framing computed again.
  void SwapActors();
  // The framing placed by hand: framing 1 at `position` looking at `lookAt`.
  void SetFrom(const ZVec3& position, const ZVec3& lookAt);
  // False, nothing changed, when either actor does not resolve.
  bool ComputeFraming();
  // The over-the-shoulder shot from `speaker` toward `listener` (world head points): its
  // rotation and position, and its score (1.0 down to 0.0).
  float Shot(const ZVec3& speaker, const ZVec3& listener, bool right, ZMat3& rotation, ZVec3& position) const;
  // Whether nothing of the level lies between `from` and `to` (five parallel rays).
  static bool IsViewClear(const ZVec3& from, const ZVec3& to);

  bool m_bActive = false;
  ZGEOMREF m_rActor1 = 0;
  ZGEOMREF m_rActor2 = 0;
  // Work values of the framing: the two heads in their own frames, then in world.
  ZVec3 m_aHeads[4] = {};
  ZMat3 m_mFraming1{};
  ZMat3 m_mFraming2{};
  ZVec3 m_vFraming1{0.0f, 0.0f, 0.0f};
  ZVec3 m_vFraming2{0.0f, 0.0f, 0.0f};
  float m_aBlend[4] = {};  // cleared whenever the framing is set

 private:
  ZVec3 HeadOf(ZGEOM* actor) const;
};

}  // namespace vq
