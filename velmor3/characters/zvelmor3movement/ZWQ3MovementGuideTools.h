// ZWQ3MovementGuideTools: the second base of the climbing states (walls, ledges, boxes,
// obstacles, windows, scaled walls, ladders, drain pipes, balcony jumps), which ties them to
// the level's movement guides.
//
// One pair of guides is shared by all climbing states: the active guide (the one being
// climbed; none while no climb runs) and the previous one (the guide of the climb before).
// Making a guide active moves the old active one into the previous one; a climb ends by
// moving the active guide into the previous one and clearing the active one. Constructing any
// climbing state clears both. The guides are held as geom references and checked on every
// use, so a guide that goes with its scene is simply none.
//
// Saved (the full save stream only): "m_pActiveGuide" and "m_pPreviousGuide" (geom
// references), "m_vVelmorLastSpeed" (three floats). A saved reference that names no movement
// guide is logged and loads as none; a speed that is not finite loads as zero.
#pragma once

#include <cstdint>

#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ISerializerStream;
class ZVelmor3;
class ZWQ3VelmorMovementGuide;
namespace Animation {
struct Header;
}

class ZWQ3MovementGuideTools {
 public:
  // FindGuide: the facing limit of the search (degrees) and the margin of the extent test.
  static constexpr float kFindGuideAngle = 45.0f;
  static constexpr float kFindGuideMargin = 5.0f;
  // IsMovingToward: a velocity shorter than this has no direction.
  static constexpr float kMinSpeed = 1.0f / 8192.0f;
  // The play flags of a guide animation: root motion, full body, and the animation state
  // carries the player until it ends.
  static constexpr std::uint32_t kGuidePlayFlags = 0x1;

  // The player that owns the climbing state; both shared guides are cleared.
  explicit ZWQ3MovementGuideTools(ZVelmor3* player);
  virtual ~ZWQ3MovementGuideTools() = default;
  ZWQ3MovementGuideTools(const ZWQ3MovementGuideTools&) = delete;
  ZWQ3MovementGuideTools& operator=(const ZWQ3MovementGuideTools&) = delete;

  // The nearest guide of any kind within `reach` of `position` among the player's guide
  // candidates (facing within kFindGuideAngle), other than the active guide, when `position`
  // lies within its extents widened by kFindGuideMargin; else null.
  virtual ZWQ3VelmorMovementGuide* FindGuide(const ZVec3& position, float reach) const;
  // Plays `animation` on the player as a root-motion animation, makes `guide` the active one
  // and copies the input transform to the output; true. A missing guide or animation is refused
  // with a log line: false, nothing played, the guides and the output as they were.
  virtual bool BeginGuideAnimation(ZWQ3VelmorMovementGuide* guide, const Animation::Header* animation,
                                   const ZMat3& rotation, ZMat3& newRotation, const ZVec3& position,
                                   ZVec3& newPosition);
  // As BeginGuideAnimation, the animation played from frame `from` to frame `to`; a span that
  // does not lie within the animation's frames (0 to frame count - 1, from <= to) is refused
  // as well.
  virtual bool BeginGuideAnimationRange(ZWQ3VelmorMovementGuide* guide, const Animation::Header* animation,
                                        const ZMat3& rotation, ZMat3& newRotation, const ZVec3& position,
                                        ZVec3& newPosition, float from, float to);
  // The three fields, in the full save stream only.
  virtual void Load(ISerializerStream* stream);
  virtual void Save(ISerializerStream* stream);

  // As BeginGuideAnimation without playing anything.
  void SetActiveGuide(ZWQ3VelmorMovementGuide* guide, const ZMat3& rotation, const ZVec3& position,
                      ZMat3& newRotation, ZVec3& newPosition);
  // The climb ends: the active guide becomes the previous one and none is active.
  static void ReleaseActiveGuide();
  // False while the player's velocity has no direction; else whether the normalised
  // `direction` and velocity make a dot product of at least `cosLimit`.
  bool IsMovingToward(const ZVec3& direction, float cosLimit) const;

  // The shared guides; null when none or when the guide has gone.
  static ZWQ3VelmorMovementGuide* GetActiveGuide();
  static ZWQ3VelmorMovementGuide* GetPreviousGuide();
  static void ClearGuides();

  ZVelmor3* GetGuidePlayer() const { return m_pVelmor; }

  // --- Data
  ZVec3 m_vVelmorLastSpeed{0.0f, 0.0f, 0.0f};  // the player's velocity when the climb began

 private:
  static void MakeActive(ZWQ3VelmorMovementGuide* guide);
  void Serialize(ISerializerStream* stream);

  ZVelmor3* m_pVelmor;  // borrowed: the state and the mixin live as long as the player
  static ZGEOMREF s_rActiveGuide;
  static ZGEOMREF s_rPreviousGuide;
};

}  // namespace vq
