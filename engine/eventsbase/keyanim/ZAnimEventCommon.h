// What the key, parameter, texture and vertex animation events share: the start phase drawn
// at init, the end action run when a one-shot run is over, and the checked look-up of the key
// data a geom carries in its extra init data.
//
// Extra init data is scene input: every chunk these events read is checked against the bytes
// of the owner's extra init data before anything is read through it, and a damaged one is
// refused with a log line (the event then ends as if the data were missing).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

class ZGEOM;
struct ZMatPosAnimData;

// How a run picks its start: at its first frame, at a random point, or at a random point that
// every child of one parent group shares.
enum class EAnimPhase : std::int32_t { eNeutral = 0, eRandom = 1, eSiblingSharedRandom = 2 };

// A fraction in [0, 1] for the phase: 0, a draw from the engine's generator, or a draw that
// depends only on the owner's parent group. The shared draw uses its own generator seeded from
// the group, so the sequence other users of the engine's generator see is not disturbed.
float DrawAnimPhase(const ZGEOM* owner, EAnimPhase phase);
// The value a seed of 'seed' gives as the first draw of the engine's recurrence
// (state = state * 69069 + 1, draw = ((state >> 8) & 0x7FFF) / 32767).
float SeededUnitDraw(std::uint32_t seed);

// Deletes the owner or, with deleteParentIfOnlyChild, its parent group when the owner is that
// group's only child (never the scene root). The owner, and the events on it, are gone after.
void DeleteAnimOwner(ZGEOM* owner, bool deleteParentIfOnlyChild);

// The "KEYS" track of the owner's extra init data, bound into 'data': false (with a log line
// for damaged data) when there is none, or when the chunk, its tables or its keys reach past
// the owner's extra init data.
constexpr std::uint32_t kKeysChunkTag = 0x4B455953;  // "KEYS"
bool BindOwnerKeys(const ZGEOM* owner, ZMatPosAnimData& data);

// A child chunk of the owner's extra init data and the bytes it may use (from the chunk to the
// end of the extra init data): null when there is none or it does not fit them.
const std::uint8_t* FindOwnerChunk(const ZGEOM* owner, std::uint32_t tag, std::size_t& available);

// The same on extra init data 'root' (a validated chunk tree) lying in the scene data block
// [block, block + blockSize).
const std::uint8_t* FindExtraInitChunk(const std::uint8_t* root, std::uint32_t tag, std::size_t& available);
bool BindExtraInitKeys(const std::uint8_t* block, std::size_t blockSize, const std::uint8_t* root,
                       ZMatPosAnimData& data);

}  // namespace vq
