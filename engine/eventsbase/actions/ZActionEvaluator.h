// ZActionEvaluator: one character's view of the objects that offer actions, kept sorted by
// distance into eight bands so that only the near ones are looked at often.
//
// The slots hold the handles of the objects' list-owning ZAction events, band 0 first; band k
// is the run [BandBegin(k), BandEnd(k)). Band 0 holds objects nearer than 500 units, band k
// (1 to 6) those in [500 * 2^(k-1), 500 * 2^k), band 7 those from 32,000 on. An object is
// added to band 7 and moves one band at a time as the controller re-sorts; every band has an
// accumulator (starting at 1.0) that says how much it is due for a re-sort.
//
// At most kMaxObjects objects; the slots grow by count up to that.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

class ZActionEvaluator {
 public:
  static constexpr int kBands = 8;
  static constexpr int kMaxObjects = 1024;

  enum class AddResult { kAdded, kPresent, kFull };

  ZActionEvaluator();

  // The band's distance range [lower, upper); band 7's upper bound is 1e38.
  static float BandLower(int band);
  static float BandUpper(int band);
  // The band an object at that distance belongs in.
  static int BandForDistance(float distance);
  // Each frame's increase of a band's accumulator: 1 / (500 * 2^band + 1).
  static float BandRate(int band);

  int Count() const { return int(m_Slots.size()); }
  int BandBegin(int band) const { return band == 0 ? 0 : m_BandEnd[std::size_t(band - 1)]; }
  int BandEnd(int band) const { return m_BandEnd[std::size_t(band)]; }
  int BandSize(int band) const { return BandEnd(band) - BandBegin(band); }
  int BandOf(int index) const;
  ZEVENTREF At(int index) const { return m_Slots[std::size_t(index)]; }
  // The slot of the handle, or -1.
  int Find(ZEVENTREF action) const;

  // Appended to band 7 (whose accumulator becomes 1.0); never twice, never past kMaxObjects.
  AddResult Add(ZEVENTREF action);
  // The object moves outward band by band to the last slot, which is then dropped; the other
  // objects keep their bands.
  void RemoveAt(int index);
  bool Remove(ZEVENTREF action);
  // One band nearer (swapped with its band's first slot) or farther (with its band's last);
  // the object's new slot. Band 0 has no nearer band, band 7 no farther one.
  int MoveNearer(int index);
  int MoveFarther(int index);

  // Adds each band's rate to its accumulator and picks the band with the largest (ties go to
  // the lower band), whose accumulator goes back to 0.
  int TakeBandToResort();

  ZGEOMREF m_rOwner = 0;  // the character; the master evaluator's is 0 (the player stands in)
  std::array<float, kBands> m_Accumulators;
  std::uint32_t m_nCursor = 0;  // where the next look at band 0 starts

 private:
  std::vector<ZEVENTREF> m_Slots;
  std::array<int, kBands> m_BandEnd{};  // one past each band's last slot
};

}  // namespace vq
