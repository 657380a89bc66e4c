// ZWQ3AimTargetFinder: the auto-aim's choice of the character to aim at, the one drawn nearest
// to the crosshair that the camera can see. One per player, updated each frame while the
// player's auto-aim is on.
//
// Candidates are the characters the renderer drew last frame (at most kMaxDrawnGeoms), alive,
// not the player, not his hostage, held by nobody and not taken out of the selection, and the
// extra targets a caller adds. A candidate is projected into the camera's frame (x right, y up,
// z along the view): screen x and y are percent of the half view (100 at the edge of the
// field of view, both axes measured with the camera's field of view), and it must lie within
// +-kMaxScreenX, +-kMaxScreenY, in front of the camera and no farther than kMaxDistance.
// Among those the one with the smallest screen distance sqrt(x^2 + y^2) that can be seen wins:
// the aim ray rests on it, or a line test from the camera towards its aim point (kSightShort
// short of it) meets nothing or meets the candidate itself. Candidates are tried nearest to the
// crosshair first, so only as many sight tests are made as it takes to find the winner.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZCAMERA;
class ZGEOM;
class ZRenderStackEntry;
struct ZMat3;

class ZWQ3AimTargetFinder {
 public:
  static constexpr int kMaxDrawnGeoms = 128;
  static constexpr int kMaxListed = 16;  // excluded and extra targets each
  static constexpr float kMaxScreenX = 40.0f;
  static constexpr float kMaxScreenY = 80.0f;
  static constexpr float kMaxDistance = 4000.0f;
  static constexpr float kNoDistance = 1e38f;
  static constexpr float kSightShort = 50.0f;
  static constexpr float kBoneAimDrop = 20.0f;  // a character is aimed at this far below his aim bone
  static constexpr std::int32_t kAimBoneChannel = 4;

  // What the player tells a search: himself, his hostage (0 none) and the aim ray's aimed geom.
  struct Context {
    ZGEOMREF player = 0;
    ZGEOMREF hostage = 0;
    ZGEOMREF aimedGeom = 0;
  };

  // The render view whose drawn geoms are searched and the camera geom; both are required
  // (a null view or a camera that is no ZCAMERA is a programming error).
  void Init(ZRenderStackEntry* view, ZGEOM* camera);
  // No view (the finder is off until the next Init), no best target, both lists empty.
  void Reset();
  // The search of this frame; nothing without a view.
  void Update(const Context& context);

  // The winner of the last search; 0 none.
  ZGEOMREF GetBestTarget() const { return m_rBestTarget; }
  float GetBestScreenDistance() const { return m_fBestScreenDistance; }
  const ZVec3& GetBestScreenPosition() const { return m_vBestScreen; }
  // Targets never chosen, and targets tried besides the drawn characters; false when the list
  // is full.
  bool AddExcluded(ZGEOMREF target);
  bool AddExtra(ZGEOMREF target);
  bool IsEnabled() const { return m_pView != nullptr; }

  // The point a sight test aims at: a character's aim bone lowered by kBoneAimDrop, else the
  // centre of the geom's box, in world space.
  static ZVec3 SightPoint(ZGEOM* geom);

 private:
  struct Candidate {
    ZGEOMREF ref;
    float screenDistance;
    ZVec3 screen;  // x, y and the depth along the view
  };
  // Projects the target; false when it is behind the camera, off the screen window or too far.
  bool Project(ZGEOM* target, const ZVec3& cameraPos, const ZMat3& cameraRotation, float scale, Candidate& out) const;
  bool CanSee(const Context& context, ZGEOM* target, const ZVec3& cameraPos) const;
  bool IsExcluded(ZGEOMREF ref) const;

  ZRenderStackEntry* m_pView = nullptr;  // borrowed; null: the finder is off
  ZGEOMREF m_rCamera = 0;
  ZGEOMREF m_rBestTarget = 0;
  float m_fBestScreenDistance = kNoDistance;
  ZVec3 m_vBestScreen{0.0f, 0.0f, 0.0f};
  std::int32_t m_nExcluded = 0;
  ZGEOMREF m_aExcluded[kMaxListed] = {};
  std::int32_t m_nExtra = 0;
  ZGEOMREF m_aExtra[kMaxListed] = {};
};

}  // namespace vq
