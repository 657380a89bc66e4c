// What the scene and state targets and the seed writer share: a system interface whose
// clocks, counters and random seed read the same in every run, the runtime components of a
// loaded scene, the frame tick, and the record form of a package's files in memory:
//   kind (u8, a ZSceneDataKind) | size (u32, little-endian) | size bytes
// (a size past the end of the input takes the rest; a kind out of range is skipped; a later
// record of the same kind replaces the earlier one), the form of older scene inputs.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "common/basic/ZComponent.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/enginedata/scheduler/ZScheduler.h"
#include "engine/navigation/ZPathRequestBudget.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq::fuzz {

// Clocks that stand still: the real-time offset a save stores and every reset reads is 0.
class StillTimerSource final : public ZTimerSource {
 public:
  bool ReadPerformanceCounter(std::int64_t& counter) override {
    counter = 0;
    return true;
  }
  bool ReadPerformanceFrequency(std::int64_t& frequency) override {
    frequency = 1024;
    return true;
  }
  std::uint64_t ReadCycleCounter() override { return 0; }
  double ClockMilliseconds() override { return 0.0; }
  void SleepMilliseconds(int) override {}
};

// The system interface of the scene targets and the seed writer: the same input covers the
// same code in every run. The wall clock stands still (StillTimerSource); the cycle counter
// moves a fixed step per reading, so the scheduler's frame budget is a fixed number of runs
// (16) and the random seed every scene database takes from the counter is the same for every
// input; route searches take no time against the actors' shared search budget (which reads
// the processor's counter itself). Pin puts it all back before an input.
class PinnedSystem final : public ZSysInterface {
 public:
  static constexpr std::uint64_t kCycleStep = ZScheduler::kFrameBudget / 16;

  PinnedSystem() : ZSysInterface(nullptr) {
    m_Timer.SetSource(&m_Still);
    ZPathRequestBudget::Shared().SetCounter(&NoSearchTime);
  }
  ~PinnedSystem() override { ZPathRequestBudget::Shared().SetCounter(nullptr); }
  PinnedSystem(const PinnedSystem&) = delete;
  PinnedSystem& operator=(const PinnedSystem&) = delete;
  std::uint64_t GetCycleCount(const char*, int) override { return m_Cycles += kCycleStep; }
  // The project folder the scene paths start from (a host folder).
  void SetProjectFolder(const char* folder) { m_ProjectPath = NormalisePath(folder); }
  void Pin() {
    m_Cycles = 0;
    ResetClock();
    m_lRandSeed = 0;
    m_bSRandDone = false;
    m_lEventWalkTime = 0;
    ZPathRequestBudget::Shared().Reset();
  }

 private:
  static std::uint64_t NoSearchTime() { return 0; }
  StillTimerSource m_Still;
  std::uint64_t m_Cycles = 0;
};

// The runtime components a loaded scene reaches (the water-box manager and its kin), made as
// `vqtool scene dump` makes them, for one input.
struct ScopedRuntimeComponents {
  ScopedRuntimeComponents() { ZComponentRegistry::Get().CreateLevel(0); }
  ~ScopedRuntimeComponents() { ZComponentRegistry::Get().ReleaseLevel(0); }
  ScopedRuntimeComponents(const ScopedRuntimeComponents&) = delete;
  ScopedRuntimeComponents& operator=(const ScopedRuntimeComponents&) = delete;
};

inline ZScenePackageFiles ReadSceneRecords(const std::uint8_t* data, std::size_t size) {
  ZScenePackageFiles files;
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t kind = data[at++];
    std::uint32_t n = 0;
    for (int i = 0; i < 4 && at < size; ++i) n |= std::uint32_t(data[at++]) << (8 * i);
    const std::size_t take = n < size - at ? n : size - at;
    if (kind > 0 && kind < static_cast<std::uint8_t>(ZSceneDataKind::kCount))
      files.Set(static_cast<ZSceneDataKind>(kind), std::vector<std::uint8_t>(data + at, data + at + take));
    at += take;
  }
  return files;
}

// The record form of a package's files, kinds in order.
inline std::vector<std::uint8_t> WriteSceneRecords(const ZScenePackageFiles& files) {
  std::vector<std::uint8_t> out;
  for (int k = 1; k < int(ZSceneDataKind::kCount); ++k) {
    const auto kind = static_cast<ZSceneDataKind>(k);
    if (!files.Has(kind)) continue;
    const std::vector<std::uint8_t>& bytes = files.Get(kind);
    out.push_back(std::uint8_t(k));
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(bytes.size() >> (8 * i)));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// A custom mutator's step for a target that damages one kind of a package: that kind's
// record mutated by `mutate` (libFuzzer's own) most of the time, else (one time in eight, or
// without such a record) the records as a whole. The new size of `data`.
using MutateFn = std::size_t (*)(std::uint8_t* data, std::size_t size, std::size_t maxSize);
inline std::size_t MutateSceneKind(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed,
                                   ZSceneDataKind kind, MutateFn mutate) {
  std::minstd_rand rng(seed);
  ZScenePackageFiles files = ReadSceneRecords(data, size);
  if (rng() % 8 == 0 || !files.Has(kind)) return mutate(data, size, maxSize);
  std::vector<std::uint8_t> bytes = files.Get(kind);
  const std::size_t before = bytes.size();
  bytes.resize(before + before / 4 + 64);
  bytes.resize(mutate(bytes.data(), before, bytes.size()));
  files.Set(kind, std::move(bytes));
  const std::vector<std::uint8_t> out = WriteSceneRecords(files);
  if (out.size() > maxSize) return mutate(data, size, maxSize);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}

// One frame of a scene, `frame` thirtieths of a second after its start.
inline void TickSceneFrame(ZSysInterface& sys, ZEngineDataBase& db, int frame) {
  ZFrameTimer& timer = sys.Timer();
  const std::int32_t ticks = std::int32_t(std::int64_t(frame) * 1024 / 30);
  timer.m_lPrevFrameTime = timer.m_lFrameTime;
  timer.m_lFrameTime = ticks;
  timer.m_lGameTicks = ticks;
  db.Tick(1);
}

}  // namespace vq::fuzz
