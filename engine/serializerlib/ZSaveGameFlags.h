// Bits a saved game's writer sets in its packed-stream flags above the stream's own format bits
// (ZPackedStream: tagged, keyed, named values, string table). A saved game is read by position,
// without keys, so a field added after games were saved cannot be told missing from its place
// in the stream: each bit says the game holds such a field. A writer writes the field and a
// reader reads it only when the stream's bit is set, so the two always agree, and a game saved
// before the field loads with the field's default.
#pragma once

#include <cstdint>

namespace vq {

// The engine player's speed over his last frame ("m_fSpeed", ZPlayer).
constexpr std::uint32_t kSaveGamePlayerSpeed = 0x100;
// The engine actor's off-screen throttle: its time since the last full update, its interval
// and the class's stagger of first updates ("m_fUpdateAccum", "m_fUpdateInterval",
// "s_fOffscreenStagger", ZActor).
constexpr std::uint32_t kSaveGameActorThrottle = 0x200;
// Every bit the current writer sets.
constexpr std::uint32_t kSaveGameFields = kSaveGamePlayerSpeed | kSaveGameActorThrottle;

}  // namespace vq
