#include "engine/navigation/ZPathRequestBudget.h"

#include "engine/zstdlib/core/ZCycleCounter.h"

namespace vq {

namespace {
std::uint64_t ReadPathBudgetCycles() { return ReadCycleCounter(); }
}  // namespace

ZPathRequestBudget::ZPathRequestBudget(Counter counter, std::uint64_t unitsPerFrame)
    : m_Counter(counter ? counter : &ReadPathBudgetCycles), m_nUnitsPerFrame(unitsPerFrame) {}

bool ZPathRequestBudget::CanRequest(std::uint32_t frame) {
  if (frame != m_nFrame) {
    m_nFrame = frame;
    m_nSpent = 0;
    return true;
  }
  return m_nSpent <= m_nUnitsPerFrame;
}

void ZPathRequestBudget::AddSpent(std::uint64_t start) {
  const std::uint64_t now = m_Counter();
  // A counter read on another core may lag the start: such a reading counts as nothing.
  if (now > start) m_nSpent += now - start;
}

ZPathRequestBudget& ZPathRequestBudget::Shared() {
  static ZPathRequestBudget s_Budget;
  return s_Budget;
}

void ZPathRequestBudget::SetCounter(Counter counter) { m_Counter = counter ? counter : &ReadPathBudgetCycles; }

}  // namespace vq
