// ZSpeedTestLnkObj: a test object of test scenes. It clones its parent group into a grid (six
// copies wide, 200 units apart) and counts how many test objects are drawn each frame; each
// object keeps the list of the copies it spawned (itself first).
//
// Process-wide: the number of copies spawned so far (the next grid cell), and the drawn count
// with the frame it belongs to.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"

namespace vq {

class ZSpeedTestLnkObj : public ZLNKOBJ {
  VQ_GEOM_CLASS(ZSpeedTestLnkObj)

 public:
  static constexpr std::int32_t kClassConstant = 0x200028;
  // The test animation a copy plays, and how many random names it tries when it has none.
  static constexpr const char* kTestAnimation = "/Special_moves/Test";
  static constexpr int kMaxAnimationTries = 64;
  static constexpr float kGridSpacing = 200.0f;
  static constexpr int kGridWidth = 6;

  // The object is the first entry of its own list.
  ZSpeedTestLnkObj();
  ~ZSpeedTestLnkObj() override = default;

  // Render variant 1; counts the object as drawn this frame when it has a render entry; then
  // the linked object's update.
  void OnFrameUpdate() override;

  // Appends an object (capacity doubles when full, at least 8).
  void AddToList(ZLNKOBJ* object);
  // A copy of the parent group in the next grid cell, its linked object drawing detail level
  // `level`, looping the test animation (or a random whole-body animation that stays in place)
  // when `playTestAnimation` is set. Null when the copy cannot be made.
  ZLNKOBJ* SpawnCopy(std::uint32_t level, bool playTestAnimation);

  int GetListCount() const { return m_nCount; }
  int GetListCapacity() const { return m_nCapacity; }
  ZGEOMREF GetListEntry(int i) const { return m_pList[i]; }

  static int GetSpawnCounter() { return s_nSpawned; }
  static void ResetSpawnCounter() { s_nSpawned = 1; }
  static int GetDrawnCount() { return s_nDrawn; }

 private:
  // The list holds references: a copy deleted meanwhile no longer resolves.
  std::unique_ptr<ZGEOMREF[]> m_pList;
  int m_nCount = 0;
  int m_nCapacity = 0;

  static int s_nSpawned;
  static int s_nDrawn;
  static EngineTicks s_DrawnFrame;
};

}  // namespace vq
