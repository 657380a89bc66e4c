// The room reverb of the DirectSound back-end: the level's environment blocks turned into the
// device's listener reverb block, the built-in room of a default-reverb element, the range
// check of a block and the morph between two rooms that the engine uses near a portal.
//
// A room's environment block (level data, 112 bytes, little-endian) carries the listener
// reverb values at bytes 24 to 111, in the block's field order but without its two pan
// vectors: environment, size, diffusion, room, room HF, room LF, decay time, decay HF and LF
// ratios, reflections, reflections delay, reverb, reverb delay, echo time and depth,
// modulation time and depth, air absorption HF, HF and LF references, room rolloff, flags.
#pragma once

#include <cstdint>

#include "platform/dsound/DSound.h"

namespace vq {

using ZEaxListenerBlock = dsound::EaxListenerProperties;

constexpr std::uint32_t kEnvironmentBlockBytes = 112;

// The listener block of an environment block; the pans are 0.
ZEaxListenerBlock EaxFromEnvironmentBlock(const std::uint8_t block[kEnvironmentBlockBytes]);
// Writes bytes 24..111 of an environment block (bytes 0..23 are left as they are).
void EaxToEnvironmentBlock(const ZEaxListenerBlock& eax, std::uint8_t block[kEnvironmentBlockBytes]);

// The room of a default-reverb element: every field but the two pans.
void SetDefaultReverb(ZEaxListenerBlock& eax);

// True when every field lies in the range the device accepts.
bool ValidateEaxListener(const ZEaxListenerBlock& block);

// Morphs two rooms: `ratio` 0 gives `start`, 1 gives `finish`. Fields equal in both are kept;
// sizes, times and references move exponentially, levels and depths linearly (levels rounded
// to whole millibels), pans linearly after each is shortened to length 1, flags are the AND of
// both; the result is environment 26. With `check`, false (result untouched) when either block
// fails ValidateEaxListener.
bool InterpolateEaxListener(const ZEaxListenerBlock& start, const ZEaxListenerBlock& finish, float ratio,
                            ZEaxListenerBlock& result, bool check);

}  // namespace vq
