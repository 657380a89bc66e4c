// ZLaserAim: the dots of laser sights. Each frame the player's weapons control hands it up to
// kMaxBeams beams (start, end, world space); when the scene is drawn each beam is cast into the
// scene and its hit point becomes the next dot, which the player's aim reads back. The level
// places one; at its first stage it names itself "rLaserAim" among the level's values, where the
// player's code finds it.
//
// Rules: a beam beyond the fourth in a frame is ignored; a beam that hits nothing leaves its dot
// at the no-dot marker (kNoDot in every coordinate); while blocked no beam is cast and the queue
// is emptied. Drawing the flickering dot sprites is not part of the game yet: the dots are found
// and kept, nothing is drawn for them (said once in the log).
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZLaserAim : public ZSTDOBJ {
  VQ_GEOM_CLASS(ZLaserAim)

 public:
  // The item family's serial 1122, although its base is a standard object.
  static constexpr std::int32_t kClassConstant = 0x100462;
  static constexpr int kMaxBeams = 4;
  static constexpr float kNoDot = 1e38f;
  // Where the object itself waits, out of every view.
  static constexpr float kParkedAt = 1000000.0f;

  // Moved out of view; its reference stored as the level's "rLaserAim".
  void OnInitStage0() override;
  // The dots cleared.
  void OnInitStage1() override;

  // Appends a beam while fewer than kMaxBeams are queued.
  void AddBeam(const ZVec3& start, const ZVec3& end);
  int GetBeamCount() const { return m_nBeams; }
  // Queued beam `index`: false past the queue.
  bool GetBeam(int index, ZVec3& start, ZVec3& end) const {
    if (index < 0 || index >= m_nBeams) return false;
    start = m_aBeams[index].start;
    end = m_aBeams[index].end;
    return true;
  }
  // Dot `index` (0 to kMaxBeams - 1): true with its point unless it is the no-dot marker.
  bool GetDotPosition(ZVec3& out, int index) const;
  // While blocked (the weapon's muzzle is behind a wall) no dot is found.
  void SetBlocked(bool on) { m_bHidden = on; }
  bool IsBlocked() const { return m_bHidden; }
  // The draw's cast: the dots back to the marker; unless blocked each queued beam is tested
  // against the scene (with `ignore`'s own record left out, when given) and a hit is the next
  // dot; the queue is emptied.
  void CastBeams(ZGEOM* ignore);

  bool HasCustomDraw() const override { return true; }
  // The character whose weapons send the beams, left out of their cast (0: none).
  void SetShooter(ZGEOMREF shooter) { m_rShooter = shooter; }
  // Casts the beams, leaving out the shooter.
  bool CustomDraw(ZDrawBufferSimple* draw, const ZCameraView* view) override;

 private:
  struct Beam {
    ZVec3 start;
    ZVec3 end;
  };
  bool m_bHidden = false;
  ZGEOMREF m_rShooter = 0;
  int m_nBeams = 0;
  Beam m_aBeams[kMaxBeams] = {};
  ZVec3 m_aDots[kMaxBeams] = {{kNoDot, kNoDot, kNoDot}, {kNoDot, kNoDot, kNoDot}, {kNoDot, kNoDot, kNoDot},
                              {kNoDot, kNoDot, kNoDot}};
  bool m_bToldUndrawn = false;
};

}  // namespace vq
