// The vision system's frame: marks aged, then seers scanned within the frame's budgets.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/eventsbase/vision/ZCheckVisible.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

namespace visionscan {

// Runs one frame of vision: characters are refreshed, marks aged, and seers visited in turn from
// m_nCursor until the budget of seer steps or line tests is spent. ScanSeer walks the grid cells a
// seer's view reaches and sets each pair through SetPair; FinishSeer takes away what was seen in
// cells the pass left out. A sight byte holds the seen state in its top bit and, in the other
// seven, a countdown to the next test in sixtieths of a second. SetPair may cause this event to go
// or its tables to change, so both are checked after it.
constexpr float kEpsilon = 1.0f / 8192.0f;
// Sweeps slower than this (ticks) thin out the seers nobody looks at.
constexpr EngineTicks kSlowSweep = 614;
constexpr float kThinningChance = 0.7f;

inline int CellBit(int x, int z) { return x * ZCheckVisible::kGridCells + z; }
// Bit 37 lies in word 1 at position 5.
inline bool TestBit(const std::uint32_t* mask, int bit) { return (mask[bit >> 5] >> (bit & 31)) & 1u; }
inline void SetBit(std::uint32_t* mask, int bit) { mask[bit >> 5] |= 1u << (bit & 31); }
inline void ClearBit(std::uint32_t* mask, int bit) { mask[bit >> 5] &= ~(1u << (bit & 31)); }

}  // namespace visionscan

// Forgets what the seers see but keeps the countdowns: 0xBC becomes 0x3C. The bits are changed
// directly, without going through SetPair.
void ZCheckVisible::Reset() {
  for (int s = 0; s < kMaxSeers; ++s) {
    for (std::uint8_t& byte : m_Seers[s].sight) byte &= 0x7F;
  }
}

void ZCheckVisible::AgeMarks(float seconds) {
  // Mark time counts sixtieths of a second. With 0.17 s and nothing carried over, 10.2 units give
  // a loss of 10, and 0.2 waits for the next call.
  const float units = std::max(seconds, 0.0f) * 60.0f + m_fMarkTimeFraction;
  const float whole = std::floor(units);
  m_fMarkTimeFraction = units - whole;
  // The cap keeps the conversion to int in range and still exceeds the largest mark time, 32767,
  // so it ends any mark.
  const int lose = whole > 70000.0f ? 70000 : int(whole);
  int highest = -1;
  for (int i = 0; i <= m_nHighestMark && i < kMaxSeeables; ++i) {
    ZVisionSeeable& entry = m_Seeables[i];
    if (entry.type == 0 || !entry.IsMark()) continue;
    const int time = entry.Time() - lose;
    if (time < 0) {
      RemoveSeeable(std::uint8_t(i));
    } else {
      entry.SetMark(std::int16_t(time), entry.DecalType());
      highest = i;
    }
  }
  m_nHighestMark = highest < 0 ? 0 : highest;
}

// Finds where the seer looks from and which way. False means the eye has no grid cell, and the
// caller then leaves the seer out for this sweep.
bool ZCheckVisible::ComputeEye(ZVisionSeer& seer, ZGEOM* geom, ZVec3& eye, ZVec3& direction) const {
  if (seer.lFlag & kSeerControlledIK) {
    // The cast rests on the flag alone, so kSeerControlledIK may be set only for geoms of that
    // class; Load derives the class flags from the geom for this reason.
    static_cast<ZCTRLIKLNKOBJ*>(geom)->GetViewPoint(eye, direction);
  } else {
    eye = seer.vOffset;
    geom->GetBaseGeom()->LocalToWorldPoint(eye);
    direction = ZVec3{0.0f, 0.0f, -1.0f};
    geom->GetBaseGeom()->LocalToWorldDirection(direction);
  }
  const float length = std::sqrt(ZVec3::Dot(direction, direction));
  if (length > 0.0f && std::isfinite(length)) {
    direction = ZVec3{direction.x / length, direction.y / length, direction.z / length};
  }
  int cell[3];
  return CellValue(eye, cell);
}

ZCheckVisible::Box ZCheckVisible::ComputeBox(const ZVisionSeer& seer, const ZVec3& eye, const ZVec3& direction) const {
  int eyeCell[3] = {0, 0, 0};
  CellValue(eye, eyeCell);
  Box box{};
  for (int axis : {0, 2}) {
    const int reach = Reach(seer.fVisionRange, axis);
    box.min[axis] = std::max(0, eyeCell[axis] - reach);
    box.max[axis] = std::min(kGridCells - 1, eyeCell[axis] + reach);
  }
  box.min[1] = box.max[1] = 0;
  // A narrow cone looks to one side only: the half of the box behind the eye is dropped.
  if (std::fabs(direction.x) < seer.fVisionCone) {
    // fVisionCone is the cosine of the cone's edge. With 0.5 (60 degrees) and a level look with
    // direction.x at 0.3, about 17 degrees off the z axis, the edge comes to about 77 degrees,
    // short of 90, so nothing behind the eye's own row can be inside.
    if (direction.z > 0.0f) {
      box.min[2] = eyeCell[2];
    } else {
      box.max[2] = eyeCell[2];
    }
  }
  if (std::fabs(direction.z) < seer.fVisionCone) {
    if (direction.x > 0.0f) {
      box.min[0] = eyeCell[0];
    } else {
      box.max[0] = eyeCell[0];
    }
  }
  return box;
}

bool ZCheckVisible::IsOutsideCone(const ZVisionSeer& seer, const ZVec3& u, const ZVec3& f) const {
  // A vertical cosine of 1 means no separate vertical limit: the cone is round about f.
  if (std::fabs(seer.fVerticalVisionCone - 1.0f) <= visionscan::kEpsilon) return ZVec3::Dot(u, f) < seer.fVisionCone;
  // The view frame: forward f, right = up x f, up' = f x right.
  const ZVec3 up{0.0f, 1.0f, 0.0f};
  ZVec3 right;
  ZVec3::Cross(right, up, f);
  const float rightLength = std::sqrt(ZVec3::Dot(right, right));
  // Looking straight up or down leaves no cross product with the up axis, so a fixed right axis
  // stands in.
  right = rightLength > 1e-6f ? ZVec3{right.x / rightLength, right.y / rightLength, right.z / rightLength}
                              : ZVec3{1.0f, 0.0f, 0.0f};
  ZVec3 viewUp;
  ZVec3::Cross(viewUp, f, right);
  const float lx = ZVec3::Dot(u, right);
  const float ly = ZVec3::Dot(u, viewUp);
  const float lz = ZVec3::Dot(u, f);
  const float horizontal = std::sqrt(lx * lx + lz * lz);
  const float horizontalCos = horizontal > 0.0f ? lz / horizontal : 0.0f;
  if (horizontalCos < seer.fVisionCone) return true;
  const float vertical = std::sqrt(ly * ly + lz * lz);
  const float verticalCos = vertical > 0.0f ? lz / vertical : 0.0f;
  // Outside when the target is steeper than the vertical limit. With a limit of 0.5, ly 0.9 and lz
  // 0.3 give 0.32, which is outside; ly 0.3 and lz 0.9 give 0.95, which is inside.
  return verticalCos > -seer.fVerticalVisionCone && verticalCos < seer.fVerticalVisionCone;
}

bool ZCheckVisible::LineBlocked(const ZVec3& eye, const ZVec3& target) const {
  ZSceneServices* scene = FindSceneServices();
  ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
  if (!root || !root->IsKindOf<ZTreeGroup>()) return false;
  ZLineTest test;
  test.start = eye;
  ZVec3::Sub(test.segment, target, eye);
  return static_cast<ZTreeGroup*>(root)->LineTestWorld(test, 0, kLineTestMode, 1, 0xFFFFFFFFu);
}

void ZCheckVisible::OnFrameUpdate() {
  const EngineTicks now = eventvalues::Now();
  // Ticks run at 1024 to the second. The first frame, and one whose clock has not moved on, counts
  // as 0 s.
  const float frameSeconds = m_bFrameClock && now > m_LastFrameTime ? float(now - m_LastFrameTime) / 1024.0f : 0.0f;
  m_LastFrameTime = now;
  m_bFrameClock = true;
  // False means this event is gone, so no member may be read past this point.
  if (!RefreshSceneCharacters()) return;
  if (m_nSeerCount == 0) return;
  ++m_nFrames;
  if (m_nFrames % 10 == 0) AgeMarks(frameSeconds);

  m_nSeerStepsLeft = kSeerStepsPerFrame;
  m_nLineTestsLeft = kLineTestsPerFrame;
  const ZEVENTREF self = GetRef();
  const bool slow = m_bWrapped && (m_LastSweepTicks > visionscan::kSlowSweep || now - m_LastWrap > visionscan::kSlowSweep);
  // The visit limit ends the frame even when each seer is passed over, since a seer with nothing
  // to do uses up no step.
  for (int visits = 0; visits <= m_nSeerCount;) {
    if (m_nCursor >= m_nSeerCount) {
      if (m_bWrapped && m_LastWrap == now) return;
      m_LastSweepTicks = m_bWrapped ? now - m_LastWrap : 0;
      m_LastWrap = now;
      m_bWrapped = true;
      m_nCursor = 0;
      m_bResume = false;
      if (m_nSeerCount == 0) return;
    }
    ++visits;
    ZVisionSeer& seer = m_Seers[m_nCursor];
    // 100 ticks are 5.86 units: n becomes 5 and 0.86 is carried on in tickFraction, so the part
    // below a unit is not lost.
    const float elapsed = float(now - seer.lastUpdate) * (60.0f / 1024.0f) + seer.tickFraction;
    const float whole = elapsed > 0.0f ? std::floor(elapsed) : 0.0f;
    const int n = whole > 127.0f ? 127 : int(whole);
    const float fraction = elapsed > 0.0f ? elapsed - whole : seer.tickFraction;
    ZGEOM* geom = GetGeomFromRef(seer.pSeer);
    // A scan that was cut off goes on whatever the time; other seers wait for a whole unit.
    if (!geom || seer.bDisabled || (n == 0 && !m_bResume)) {
      ++m_nCursor;
      m_bResume = false;
      continue;
    }
    if (slow && !m_bResume && !(geom->GetBaseGeom()->GetFlags() & kGeomInView) &&
        MathRandomUnit() < visionscan::kThinningChance) {
      ++m_nCursor;
      // A thinned-out visit costs a step but leaves lastUpdate alone, so the countdowns catch up
      // at the seer's next scan.
      if (--m_nSeerStepsLeft <= 0) return;
      continue;
    }
    ZVec3 eye, direction;
    if (!ComputeEye(seer, geom, eye, direction)) {
      ++m_nCursor;
      m_bResume = false;
      continue;
    }
    if (GetEventFromRef(self) != this) return;
    if (!ScanSeer(m_nCursor, n, fraction, now, eye, direction)) return;
    if (--m_nSeerStepsLeft <= 0) return;
  }
}

// Result of one pair's state change inside a scan.
enum class ZScanStep { kGoOn, kEndFrame, kGone };

bool ZCheckVisible::ScanSeer(int si, int n, float fraction, EngineTicks now, const ZVec3& eye, const ZVec3& direction) {
  using namespace visionscan;
  const ZEVENTREF self = GetRef();
  const std::uint32_t serial = m_nSerial;
  ZVisionSeer& seer = m_Seers[si];
  const ZGEOMREF seerRef = seer.pSeer;
  const Box box = ComputeBox(seer, eye, direction);
  const bool resumed = m_bResume;
  std::uint32_t work[8];
  // Starts as the cells seen earlier; each cell scanned is struck out, and what remains at the end
  // is what FinishSeer must lose. A resumed scan takes up the mask as it stood at the cut.
  std::memcpy(work, resumed ? m_ResumeMask : seer.seenCells, sizeof(work));
  const float range = seer.fVisionRange * m_fRangeMultiplier;
  const bool testAll = (seer.lFlag & kSeerPlayer) != 0;

  // After a message: the event may be gone, or its receiver may have changed the tables, when
  // this scan no longer knows its seer and ends the frame; its next scan starts afresh.
  auto after = [&](bool alive) {
    if (!alive || GetEventFromRef(self) != this) return ZScanStep::kGone;
    if (TablesChanged(serial)) {
      m_bResume = false;
      return ZScanStep::kEndFrame;
    }
    return ZScanStep::kGoOn;
  };

  for (int x = box.min[0]; x <= box.max[0]; ++x) {
    for (int z = box.min[2]; z <= box.max[2]; ++z) {
      if (resumed && (x < m_ResumeCell[0] || (x == m_ResumeCell[0] && z < m_ResumeCell[2]))) continue;
      const int firstSlot = resumed && x == m_ResumeCell[0] && z == m_ResumeCell[2] ? m_nResumeSlot : 0;
      ClearBit(work, CellBit(x, z));
      for (int slot = firstSlot; slot < m_Cells[x][z].count; ++slot) {
        const int t = m_Cells[x][z].index[slot];
        const ZVisionSeeable& target = m_Seeables[t];
        if (!(target.type & seer.lVisibleTypes)) continue;
        if (!target.IsMark() && target.word == seerRef) continue;
        // A byte of 0xBC (seen, 60 left) with n = 5 becomes 0xB7 and is not tested yet.
        const int countdown = (seer.sight[t] & 0x7F) - n;
        if (!testAll && countdown > 0) {
          seer.sight[t] = std::uint8_t((seer.sight[t] & 0x80) | countdown);
          continue;
        }
        ZVec3 delta;
        ZVec3::Sub(delta, target.pos, eye);
        const float d = std::sqrt(ZVec3::Dot(delta, delta));
        bool lineUsed = false;
        ZScanStep step = ZScanStep::kGoOn;
        if (d > range) {
          step = after(SetPair(si, t, false));
        } else if ((target.type == kSeeableFloorMark && d > m_fFloorMarkLimit) ||
                   (target.type == kSeeableWallMark && d > m_fWallMarkLimit) ||
                   (target.type == kSeeableItem && d > m_fItemLimit)) {
          // Beyond its own limit a mark or item is skipped, which leaves both its seen state and
          // its countdown untouched.
          continue;
        } else {
          const ZVec3 u = d > 0.0f ? ZVec3{delta.x / d, delta.y / d, delta.z / d} : direction;
          const bool sixthSense = seer.fSixthSenseRange > kEpsilon && d <= seer.fSixthSenseRange;
          if (!sixthSense && IsOutsideCone(seer, u, direction)) {
            step = after(SetPair(si, t, false));
            if (step == ZScanStep::kGoOn) seer.sight[t] = 0;
          } else {
            lineUsed = true;
            --m_nLineTestsLeft;
            const bool blocked = LineBlocked(eye, target.pos);
            // Read before SetPair, since `target` refers into a table that a message's receiver
            // may change.
            const bool mark = target.IsMark();
            const bool player = target.type == kSeeablePlayer;
            step = after(SetPair(si, t, !blocked));
            if (step == ZScanStep::kGoOn) {
              int next;
              if (blocked) {
                // A hidden target is tried again sooner when near: at 500 units next is 15, a
                // quarter second, and 3 for the player; from 1000 units on it is 60 before the
                // player's cut.
                next = int((d < 1000.0f ? d * 0.0005f : 1.0f) * 60.0f);
                if (player) next >>= 2;
              } else {
                SetBit(seer.seenCells, CellBit(x, z));
                next = mark ? 127 : 60;
              }
              seer.sight[t] = std::uint8_t((seer.sight[t] & 0x80) | std::min(next, 127));
            }
          }
        }
        if (step == ZScanStep::kGone) return false;
        if (step == ZScanStep::kEndFrame) return false;
        if (lineUsed && m_nLineTestsLeft <= 0) {
          // Out of line tests: the next frame goes on at the next entry of this very scan.
          // The losses of the pass wait for its end, so a cut costs no false lost sight.
          m_bResume = true;
          m_ResumeCell[0] = x;
          m_ResumeCell[1] = 0;
          m_ResumeCell[2] = z;
          m_nResumeSlot = slot + 1;
          std::memcpy(m_ResumeMask, work, sizeof(work));
          seer.lFlag &= ~std::uint32_t(kSeerPlayer);
          seer.lastUpdate = now;
          seer.tickFraction = fraction;
          return false;
        }
      }
    }
  }
  return FinishSeer(si, box, work, now, fraction);
}

bool ZCheckVisible::FinishSeer(int si, const Box& box, const std::uint32_t* work, EngineTicks now, float fraction) {
  using namespace visionscan;
  const ZEVENTREF self = GetRef();
  const std::uint32_t serial = m_nSerial;
  ZVisionSeer& seer = m_Seers[si];
  seer.lFlag &= ~std::uint32_t(kSeerPlayer);
  seer.lastUpdate = now;
  seer.tickFraction = fraction;
  // Loses what the seer sees in one cell; false when the frame must end.
  auto lose = [&](int x, int z) {
    const Cell& c = m_Cells[x][z];
    for (int i = 0; i < c.count; ++i) {
      const int t = c.index[i];
      if (!(seer.sight[t] & 0x80)) continue;
      if (!SetPair(si, t, false) || GetEventFromRef(self) != this) return false;
      if (TablesChanged(serial)) {
        m_bResume = false;
        return false;
      }
    }
    return true;
  };
  // Cells seen before and not scanned now.
  for (int x = 0; x < kGridCells; ++x) {
    for (int z = 0; z < kGridCells; ++z) {
      if (TestBit(work, CellBit(x, z)) && !lose(x, z)) return false;
    }
  }
  // The ring of cells around the previous box.
  const int px0 = seer.lastBox[0][0], px1 = seer.lastBox[1][0];
  const int pz0 = seer.lastBox[0][2], pz1 = seer.lastBox[1][2];
  for (int x = std::max(0, px0 - 1); x <= std::min(kGridCells - 1, px1 + 1); ++x) {
    for (int z = std::max(0, pz0 - 1); z <= std::min(kGridCells - 1, pz1 + 1); ++z) {
      if (x >= px0 && x <= px1 && z >= pz0 && z <= pz1) continue;
      if (!lose(x, z)) return false;
    }
  }
  for (int a = 0; a < 3; ++a) {
    seer.lastBox[0][a] = std::int8_t(box.min[a]);
    seer.lastBox[1][a] = std::int8_t(box.max[a]);
  }
  m_bResume = false;
  // The cursor moves here, at the end of a full pass, so a scan cut off by the line budget is
  // continued on the same seer.
  ++m_nCursor;
  return true;
}

// Adds a mark at the hit point, or drops it when a like one is near enough or the table is full.
// The caller is not told which.
void ZCheckVisible::AddDecal(const ZLineTest& mark, float life, std::uint8_t decalType, float mergeRadius) {
  const ZVec3 position = mark.hitPoint;
  int cell[3];
  if (mergeRadius > -1.0f && CellValue(position, cell)) {
    int lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      const int reach = Reach(mergeRadius, a);
      const int limit = a == 1 ? 0 : kGridCells - 1;
      lo[a] = std::max(0, cell[a] - reach);
      hi[a] = std::min(limit, cell[a] + reach);
    }
    for (int x = lo[0]; x <= hi[0]; ++x) {
      for (int z = lo[2]; z <= hi[2]; ++z) {
        const Cell& c = m_Cells[x][z];
        for (int i = 0; i < c.count; ++i) {
          const ZVisionSeeable& other = m_Seeables[c.index[i]];
          if (!other.IsMark() || other.DecalType() != decalType) continue;
          ZVec3 delta;
          ZVec3::Sub(delta, other.pos, position);
          if (std::sqrt(ZVec3::Dot(delta, delta)) < mergeRadius) return;
        }
      }
    }
  }
  int index = -1;
  for (int i = 0; i < kMaxSeeables && index < 0; ++i) {
    if (m_Seeables[i].type == 0) index = i;
  }
  if (index < 0) return;
  ZVec3 normal;
  mark.GetTriangleNormal(normal);
  if (!std::isfinite(normal.x) || !std::isfinite(normal.y) || !std::isfinite(normal.z)) normal = ZVec3{0.0f, 1.0f, 0.0f};
  ZVisionSeeable& entry = m_Seeables[index];
  // The point is lifted 10 units off the surface, so the line test to it ends short of that
  // surface.
  entry.pos = ZVec3{position.x + 10.0f * normal.x, position.y + 10.0f * normal.y, position.z + 10.0f * normal.z};
  // Below 0.3 the surface is within about 17 degrees of upright. The absolute value makes a mark
  // on a ceiling a floor mark.
  entry.type = std::fabs(normal.y) < 0.3f ? kSeeableWallMark : kSeeableFloorMark;
  const float units = life * 60.0f;
  // A life of 600 s would be 36000 units; it is held at 32767, about 546 s, to fit the 16-bit
  // time.
  const float clamped = units >= -32768.0f ? std::min(units, 32767.0f) : -32768.0f;
  entry.SetMark(std::int16_t(clamped), decalType);
  entry.slot = kNone;
  LinkSeeable(index, false);
  // The count is one past the highest slot used, not the number of live entries; Save and Load
  // loop up to it.
  m_nSeeableCount = std::max(m_nSeeableCount, index + 1);
  m_nHighestMark = std::max(m_nHighestMark, index);
  // Stops a scan whose message led to this call, since the scan compares serials through
  // TablesChanged.
  ++m_nSerial;
}

}  // namespace vq
