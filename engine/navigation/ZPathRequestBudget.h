// ZPathRequestBudget: the time that route searches may take in one frame, shared by every
// requester. Time is measured in cycle-counter units; once the searches of a frame have spent
// more than the budget, later requests of that frame are refused and retried in a later frame.
// A request that starts within the budget always runs to the end (the budget may be overrun
// by the last one).
#pragma once

#include <cstdint>

namespace vq {

class ZPathRequestBudget {
 public:
  static constexpr std::uint64_t kUnitsPerFrame = 200000;
  using Counter = std::uint64_t (*)();

  // `counter` null: the processor's cycle counter.
  explicit ZPathRequestBudget(Counter counter = nullptr, std::uint64_t unitsPerFrame = kUnitsPerFrame);

  // Whether a request may run in `frame`: false while this frame's spent time exceeds the
  // budget. A frame other than the recorded one starts afresh.
  bool CanRequest(std::uint32_t frame);
  // A reading of the counter to start measuring a request.
  std::uint64_t Start() const { return m_Counter(); }
  // Adds the time since `start` to the frame's spent time.
  void AddSpent(std::uint64_t start);
  std::uint64_t GetSpent() const { return m_nSpent; }
  // Forgets the recorded frame and its spent time (a run that starts again from its first
  // frame).
  void Reset() {
    m_nSpent = 0;
    m_nFrame = 0xFFFFFFFFu;
  }
  std::uint32_t GetFrame() const { return m_nFrame; }

  // The budget all actors share; its counter may be replaced (tests, pinned runs): null
  // restores the cycle counter.
  static ZPathRequestBudget& Shared();
  void SetCounter(Counter counter);

 private:
  Counter m_Counter;
  std::uint64_t m_nUnitsPerFrame;
  std::uint64_t m_nSpent = 0;
  std::uint32_t m_nFrame = 0xFFFFFFFFu;  // none recorded yet
};

}  // namespace vq
