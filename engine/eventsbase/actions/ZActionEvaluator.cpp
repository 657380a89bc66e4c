/*
 * Holds action handles in one array cut into consecutive distance bands, nearest first, with
 * m_BandEnd marking where each stops. Order within a band is free, so a move to a neighbouring
 * band is one swap and a shifted boundary. Distances are measured by the caller, which asks
 * TakeBandToResort for a band and then moves its objects.
 */
#include "engine/eventsbase/actions/ZActionEvaluator.h"

#include <algorithm>
#include <utility>

#include "common/basic/ZAssert.h"

namespace vq {

namespace {
constexpr float kInnerBand = 500.0f;
constexpr float kBeyondLastBand = 1e38f;
}  // namespace

ZActionEvaluator::ZActionEvaluator() { m_Accumulators.fill(1.0f); }

// Bounds double: band 0 covers 0 up to 500, band 1 up to 1000. A distance of exactly 500 belongs
// to band 1.
float ZActionEvaluator::BandLower(int band) { return band == 0 ? 0.0f : kInnerBand * float(1 << (band - 1)); }

float ZActionEvaluator::BandUpper(int band) {
  return band >= kBands - 1 ? kBeyondLastBand : kInnerBand * float(1 << band);
}

int ZActionEvaluator::BandForDistance(float distance) {
  int band = 0;
  while (band < kBands - 1 && !(distance < BandUpper(band))) ++band;
  return band;
}

float ZActionEvaluator::BandRate(int band) { return 1.0f / (kInnerBand * float(1 << band) + 1.0f); }

int ZActionEvaluator::BandOf(int index) const {
  VQ_ASSERT_MSG(index >= 0 && index < Count(), "an evaluator slot outside its objects");
  // Ends never decrease and the last equals Count(), so the search stops. With ends 2, 2, 5, slot
  // 2 skips the empty band 1.
  int band = 0;
  while (index >= m_BandEnd[std::size_t(band)]) ++band;
  return band;
}

int ZActionEvaluator::Find(ZEVENTREF action) const {
  const auto at = std::find(m_Slots.begin(), m_Slots.end(), action);
  return at == m_Slots.end() ? -1 : int(at - m_Slots.begin());
}

ZActionEvaluator::AddResult ZActionEvaluator::Add(ZEVENTREF action) {
  if (Find(action) >= 0) return AddResult::kPresent;
  if (Count() >= kMaxObjects) return AddResult::kFull;
  m_Slots.push_back(action);
  ++m_BandEnd[kBands - 1];
  m_Accumulators[kBands - 1] = 1.0f;
  return AddResult::kAdded;
}

void ZActionEvaluator::RemoveAt(int index) {
  // Each band's last object fills the hole, which moves on to the array's end. Removing slot 0
  // with ends 2, 4, 5 leaves 1, 3, 4.
  for (int band = BandOf(index); band < kBands; ++band) {
    const int last = m_BandEnd[std::size_t(band)] - 1;
    std::swap(m_Slots[std::size_t(index)], m_Slots[std::size_t(last)]);
    --m_BandEnd[std::size_t(band)];
    index = last;
  }
  m_Slots.pop_back();
}

bool ZActionEvaluator::Remove(ZEVENTREF action) {
  const int index = Find(action);
  if (index < 0) return false;
  RemoveAt(index);
  return true;
}

int ZActionEvaluator::MoveNearer(int index) {
  const int band = BandOf(index);
  if (band == 0) return index;
  const int first = BandBegin(band);
  std::swap(m_Slots[std::size_t(index)], m_Slots[std::size_t(first)]);
  ++m_BandEnd[std::size_t(band - 1)];
  return first;
}

int ZActionEvaluator::MoveFarther(int index) {
  const int band = BandOf(index);
  if (band == kBands - 1) return index;
  const int last = m_BandEnd[std::size_t(band)] - 1;
  std::swap(m_Slots[std::size_t(index)], m_Slots[std::size_t(last)]);
  --m_BandEnd[std::size_t(band)];
  return last;
}

int ZActionEvaluator::TakeBandToResort() {
  int chosen = 0;
  for (int band = 0; band < kBands; ++band) {
    m_Accumulators[std::size_t(band)] += BandRate(band);
    // A tie keeps the nearer band.
    if (m_Accumulators[std::size_t(band)] > m_Accumulators[std::size_t(chosen)]) chosen = band;
  }
  m_Accumulators[std::size_t(chosen)] = 0.0f;
  return chosen;
}

}  // namespace vq
