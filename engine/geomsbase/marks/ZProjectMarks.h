// ZProjectMarks, the base of the scene's projected marks (bullet holes, blood splatters,
// pools and trails): one geom per kind manages a fixed ring of mark slots whose decals the
// renderer owns (ZDecalControlBase). Not a registered class of its own.
//
// Slots: N (the capacity, a power of two, at most kMaxMarkSlots); at most N - 1 marks are
// alive at once, which is also what the ring of slot numbers holds (equal read and write
// positions mean an empty ring). A new mark takes a freed slot, else a never-used one, else
// the oldest mark's slot at once, whatever its age.
//
// Ageing: the newest `kept` marks never expire. Once a mark falls outside them its surplus
// frame is stamped; it starts to fade fade-start seconds later (8 s), reaching fully faded
// and being removed at the lifetime (10 s). Frames count game time at 60 Hz in 64 bits, so
// the clock never wraps within a game.
//
// Scene properties: "m_iMaterial" (the decals' own material), "m_bAnnounce",
// "m_fAnnounceInterval" (seconds) and "m_fAnnounceValue".
//
// A mark that the renderer cannot project (nothing was hit, no renderer) is not added: the
// add operation answers -1 and the object logs it once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

struct ZDecalGeometry;
struct ZLineTest;

constexpr int kMaxMarkSlots = 64;

class ZProjectMarks : public ZSTDOBJ, public IScenePropertyTarget, public IGeomDescription {
 public:
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  // "marks=N material=M".
  void DescribeSelf(std::string& out) const override;
  // Publishes the class's level value, turns per-frame updates on.
  void OnInitStage0() override;
  // Refreshes the frame clock and ages the ring.
  void OnFrameUpdate() override;

  // The class's hooks: the geometry callback of a slot's decal, its fade (0..1), its release
  // (the handle becomes 0; a slot without decal is a programming error) and its per-frame
  // update.
  virtual void EmptyHook(std::uint32_t /*argument*/) {}
  virtual void ApplyMarkGeometry(ZDecalGeometry& /*geometry*/, int /*slot*/) {}
  virtual void SetMarkFade(int slot, float amount);
  virtual void FreeMark(int slot);
  virtual void UpdateMark(int /*slot*/) {}

  // Projects a decal at the hit; the slot, or -1 when the capacity is 0 or no decal could be
  // made (the ring is then unchanged).
  int AddMark(const ZLineTest& hit, std::int32_t material, float width, float height, const float offsets[4],
              std::uint32_t flag);
  // Runs the slot's decal through ApplyMarkGeometry.
  void ReapplyGeometry(int slot);
  // Announces the hit when announcing is on and the interval has passed since the last one.
  void MaybeAnnounce(const ZLineTest& hit, int kind);
  // Live marks in the ring.
  int LiveCount() const;
  std::uint32_t GetDecal(int slot) const { return m_Decals[slot]; }
  // The slot numbers of the live marks, oldest first.
  int RingSlots(int out[kMaxMarkSlots]) const;

  // Segment tests through the scene root: start .. start + segment (mode 6), and 200 units
  // straight down (mode 3). True on a hit, which fills the test.
  static bool LineTestScene(ZLineTest& test, const ZVec3& start, const ZVec3& segment);
  static bool LineTestDown(ZLineTest& test, const ZVec3& start);

  std::int32_t m_nKept = 0;
  std::int32_t m_nCapacity = 0;
  std::int32_t m_nClassWord = 0;
  std::int64_t m_nNowFrames = 0;  // game time in 60 Hz frames
  float m_fFadeStart = 8.0f;      // seconds
  float m_fLifetime = 10.0f;      // seconds
  bool m_bAnnounce = false;
  float m_fAnnounceInterval = 1.0f;  // seconds
  float m_fAnnounceValue = 0.0f;
  std::int32_t m_nFreeCount = 0;
  std::int32_t m_nNextUnused = 0;
  std::int32_t m_nWrite = 0;
  std::int32_t m_nRead = 0;
  std::uint32_t m_Decals[kMaxMarkSlots] = {};  // 0 = free slot
  std::int32_t m_nMaterial = -1;
  float m_SlotValues[kMaxMarkSlots] = {};  // per class: slide counts, run times
  std::uint8_t m_Ring[kMaxMarkSlots] = {};
  std::int32_t m_FreeStack[kMaxMarkSlots] = {};
  std::int64_t m_SurplusFrame[kMaxMarkSlots] = {};  // kNotSurplus until outside the kept marks
  std::uint8_t m_nDrawFlag = 0;
  EngineTicks m_LastAnnouncement = 0;
  bool m_bAnnounced = false;  // an announcement has been made

  static constexpr std::int64_t kNotSurplus = -1;

 protected:
  // Sets the table values of a kind.
  void Configure(int capacity, int kept, int classWord, std::uint8_t drawFlag);
  // The level value that holds the object's reference.
  virtual const char* LevelValueName() const = 0;
  // Game time now, in ticks.
  static EngineTicks Now();
  // Seconds of game time since the previous call (0 at the first), for a kind's frame update.
  float TakeFrameSeconds();
  // A kind that keeps its marks in a saved state projects them again at the first frame after
  // the state was read: the read ends with RestoreAfterLoad; the frame update calls
  // ReprojectOnce, whose `reproject` projects the saved marks and answers how many found no
  // surface (logged as "N saved <what>").
  void RestoreAfterLoad();
  // For a kind whose saved marks are records with a size: empties `records`, hands each saved
  // record of a size above 0 to `project` (true when it was projected again, refilling its
  // slot) and answers how many were not.
  template <class Record, std::size_t N, class Project>
  static int ReprojectRecords(Record (&records)[N], Project project) {
    Record saved[N];
    std::copy(std::begin(records), std::end(records), saved);
    for (Record& r : records) r = Record();
    int lost = 0;
    for (const Record& r : saved)
      if (r.m_fSize > 0.0f && !project(r)) ++lost;
    return lost;
  }
  template <class Reproject>
  void ReprojectOnce(const char* what, Reproject reproject) {
    if (m_bRestored) return;
    if (const int lost = reproject()) LogLostMarks(lost, what);
    EnableGeomUpdate(0x10u);
    m_bRestored = true;
  }

 private:
  int AllocSlot();
  void UpdateRing();
  void LogLostMarks(int lost, const char* what) const;
  bool m_bRestored = true;
  bool m_bReportedMiss = false;
  EngineTicks m_LastFrameTicks = 0;
  bool m_bFrameClockStarted = false;
};

}  // namespace vq
