// The processor's 64-bit time-stamp counter: cycles since reset, for profiling only (it is
// not a clock; its rate is the processor's nominal frequency).
#pragma once

#include <cstdint>
#include <x86intrin.h>

namespace vq {

inline std::uint64_t ReadCycleCounter() { return __rdtsc(); }

}  // namespace vq
