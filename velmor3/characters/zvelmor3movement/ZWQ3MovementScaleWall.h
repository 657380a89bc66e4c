// ZWQ3MovementScaleWall (movement id 15): the climb up or over a wall a movement guide of kind 5
// marks, one of the short guide climbs (ZWQ3MovementGuideClimb).
//
// He stands at the wall's foot (sideways within twice the half width of the guide's box, at
// least twice its half depth out, his feet within 10 of its bottom); a wall over 90 and under
// 110 high is climbed over ("/Climb/Climb_Wall100_Over"), over 170 and under 190 with
// "/Climb/Wall180_Up", any other with "/Climb/Wall230_Up". The bent motion ends facing the
// wall, 40 off its face on his side, within 30 of its ends, 100 (over) or 170 (up) below its
// top, after the frames between keys 1 and 6 (without them 5 over, 16 up). While he climbs the
// camera keeps its follow view with no offset, following softly; the movement-done byte is
// clear. Saved: the base's fields, "m_eStatus", the play id, then the guide tools' fields.
#pragma once

#include <cstdint>

#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideClimb.h"

namespace vq {

class ZWQ3MovementScaleWall : public ZWQ3MovementGuideClimb {
 public:
  static constexpr int kMovementId = 15;
  enum Anim : int { k230Up, k180Up, k230Down, k230DownAgain, k100Over, kAnimCount };
  static const char* const kAnimations[kAnimCount];
  static constexpr float kReach = 60.0f;
  static constexpr float kFootMargin = 10.0f;
  static constexpr float kEndInset = 30.0f;
  static constexpr float kOffFace = 40.0f;
  static constexpr float kOverDrop = 100.0f;
  static constexpr float kUpDrop = 170.0f;
  static constexpr float kOverFrames = 5.0f;
  static constexpr float kUpFrames = 16.0f;

  explicit ZWQ3MovementScaleWall(ZVelmor3* player) : ZWQ3MovementGuideClimb(player, kMovementId) {}
  int GetAnimationCount() const override { return kAnimCount; }
  const char* GetAnimationName(int index) const override { return kAnimations[index]; }
  // Resumes dual wielding and gives the camera's follow offset back; agrees.
  bool Reset(bool force) override;
  void Serialize(ISerializerStream* stream) override;

  float GetWallHeight() const { return m_fWallHeight; }

 protected:
  EWQ3GuideType GetGuideKind() const override { return eScaleWall; }
  float GetReach() const override { return kReach; }
  bool Choose(ZWQ3VelmorMovementGuide& guide, const ZVec3& point, const ZVec3& feet,
              const ZVec3& desired) override;
  void OnEnterClimb() override;
  void OnLeaveClimb() override;

 private:
  float m_fWallHeight = 0.0f;
  bool m_bModePushed = false;    // the camera's follow view was pushed on entering
  bool m_bOffsetPushed = false;  // and its offset scale 0
};

}  // namespace vq
