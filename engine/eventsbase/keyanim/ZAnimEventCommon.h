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
#include <optional>
#include <type_traits>

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedItemReader.h"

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

// A scene value an animation event keeps in a member of type M (bool, float or std::int32_t):
// the scene names it and must store it with the matching kind.
template <class T, class M>
struct ZAnimValueRow {
  const char* name;
  M T::*member;
};

// Sets the member of 'target' that a row of 'rows' names, when 'value' carries that name and
// the row's kind; false when no row takes it.
template <class T, class M, std::size_t N>
bool SetAnimValue(ISerializerStream& stream, const ZPackedItem& value, const ZAnimValueRow<T, M> (&rows)[N],
                  T& target) {
  static_assert(std::is_same_v<M, bool> || std::is_same_v<M, float> || std::is_same_v<M, std::int32_t>);
  constexpr ZPackedItem::Kind kind = std::is_same_v<M, bool>    ? ZPackedItem::kBool
                                     : std::is_same_v<M, float> ? ZPackedItem::kFloat
                                                                : ZPackedItem::kInt;
  if (value.kind != kind) return false;
  for (const ZAnimValueRow<T, M>& row : rows) {
    if (value.key != stream.GetKeyId(row.name)) continue;
    if constexpr (std::is_same_v<M, bool>) {
      target.*row.member = value.boolean;
    } else if constexpr (std::is_same_v<M, float>) {
      target.*row.member = value.real;
    } else {
      target.*row.member = value.integer;
    }
    return true;
  }
  return false;
}

// The two scene values every animation event reads alike: "m_StartMessage" (a message name
// or number, kept as the scene's id of it) and "m_ePhase" (an unknown phase plays from the
// start). Empty when 'value' is neither; else whether it was taken (a start message that names
// no message is not), and the caller looks no further.
std::optional<bool> SetAnimStartAndPhase(ISerializerStream& stream, const ZPackedItem& value,
                                         std::int32_t& startMessage, EAnimPhase& phase);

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
