// MovementGuideCandidates: the movement guides near the player, rebuilt once a frame from the
// scene's guide list, and the search over them.
//
// At most eight entries, the farthest first: a full list takes a nearer guide in place of its
// farthest. Each entry holds the guide, its distance (to the player's position clamped into
// the guide's box, the height left out for boxes and obstacles), the horizontal angle in
// degrees between the player's facing and that point (0 to 180), and the point. Guides
// farther than 215 units are left out, as are ledges the player stands behind (unless he
// hangs on a ledge already), boxes and obstacles whose point is not more than 25 above his
// feet, and ladders and drain pipes he stands more than 30 behind while below their tops.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/background/guides/ZWQ3VelmorMovementGuide.h"

namespace vq {

class MovementGuideCandidates {
 public:
  static constexpr int kCapacity = 8;
  static constexpr float kRange = 215.0f;
  static constexpr std::int32_t kHugWallMode = 11;  // the ledge's movement id

  struct Entry {
    ZGEOMREF guide = 0;  // checked on every use: a guide may go between frames
    float distance = 0.0f;
    float angle = 0.0f;  // degrees
    ZVec3 point{0.0f, 0.0f, 0.0f};
  };

  // The scene's guide list (none: the player has no guides).
  static ZGEOM* FindList() { return ZWQ3VelmorMovementGuide::FindList(false); }
  // Empties the list and fills it from `list` for a player at `position` (the centre of his
  // body, as his movement states see it) whose feet are at height `feetHeight` and whose body
  // faces `facing` (a world direction), in movement mode `movementId`. A member of the list
  // that is no movement guide is left out.
  void Build(ZGEOM* list, const ZVec3& position, float feetHeight, const ZVec3& facing, std::int32_t movementId);
  void Clear() { m_nCount = 0; }

  int GetCount() const { return m_nCount; }
  const Entry& GetEntry(int i) const { return m_Entries[i]; }
  // The guide of entry i; null when it has gone since the list was built.
  static ZWQ3VelmorMovementGuide* GuideOf(const Entry& entry);

 private:
  void Insert(const Entry& entry);

  Entry m_Entries[kCapacity];
  int m_nCount = 0;
};

// The nearest candidate of `kind` (eAnyGuide: any kind) other than `excluded`, within
// `maxDistance` of `position` and whose facing angle does not exceed `maxAngle` degrees; the
// distance is measured afresh from `position` for walls, ledges and drain pipes, else taken
// from the list. Of equally near ones the later in the list wins. Its clamped point goes to
// `outPoint`; null when none qualifies.
ZWQ3VelmorMovementGuide* FindNearestMovementGuide(const MovementGuideCandidates& candidates, const ZVec3& position,
                                                  std::int32_t kind, float maxDistance, float maxAngle,
                                                  ZVec3* outPoint, const ZWQ3VelmorMovementGuide* excluded);

}  // namespace vq
