// VqToolSys: the system interface of vqtool's scene commands. A command ticks a scene in frames
// of game time it sets itself, so what the scene does must not depend on how fast the host
// runs: the cycle counter moves by one a read instead of with the processor. The scheduler's
// frame budget is then never spent (every scheduled event runs its turns, as on a machine with
// time to spare, also under a sanitizer or a loaded machine), and the random seed a scene load
// takes from the counter is the same in every run: two runs of a command give the same output.
#pragma once

#include <cstdint>

#include "engine/system/interface/ZSysInterface.h"

namespace vq::tool {

class VqToolSys : public ZSysInterface {
 public:
  VqToolSys() : ZSysInterface(nullptr) {}
  std::uint64_t GetCycleCount(const char*, int) override { return ++m_nCycles; }
  // The user settings a command gives the engine (borrowed); none by default.
  void SetConfiguration(CConfiguration* settings) { m_pSettings = settings; }
  CConfiguration* GetConfiguration() override { return m_pSettings; }

 private:
  CConfiguration* m_pSettings = nullptr;
  // Not 0: a counter that reads 0 makes the scheduler time its frame by the steady clock.
  std::uint64_t m_nCycles = 0x10000;
};

}  // namespace vq::tool
