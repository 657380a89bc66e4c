// What the platform sound engine writes for its synthesiser beyond the common records: the
// listener record, the environment block of the frame's sound paths, and the flat copy of the
// level's sound graph. Records go through ZSynthRecordWriter in the synthesiser's layout
// (engine/audio/synth/ZSynthCommands.h); a writer that runs out of room makes the call fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vq {

class ZSoundGraph;
class ZSynthRecordWriter;
struct ZMat3;
struct ZVec3;

// The listener record: orientation rows forward, up, right, the position, a zero velocity.
bool WriteListenerRecord(ZSynthRecordWriter& writer, const ZMat3& orientation, const ZVec3& position);

// ENVBEGIN, then per path of the graph's current set a chain: its head (new-this-frame byte,
// previous index), then per entry: a portal → the portal's opening (low-pass); an environment →
// the room's block (reverb) when the room has one; no environment → the default reverb; a
// blended environment → the room's block morphed toward the neighbour's by the graph's blend
// weight, when both blocks exist; a facing factor → its value; then the chain end. ENVEND
// closes the block. Nothing is written for a graph without rooms (true).
bool WriteEnvironmentRecords(ZSynthRecordWriter& writer, const ZSoundGraph& graph);

// The graph as one block: head {N, L, R, C, M} (int32 each), then the 92-byte nodes, the
// 12-byte links, the 12-byte rooms, the connection words and the map words, little-endian: the
// layout of the level's graph file without its room names. `size` receives the byte count.
std::unique_ptr<std::uint8_t[]> CopySoundGraphBlock(const ZSoundGraph& graph, std::size_t& size);

}  // namespace vq
