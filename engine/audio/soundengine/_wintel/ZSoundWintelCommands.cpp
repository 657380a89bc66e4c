/*
 * Turns engine state into little-endian data for the synthesiser: listener and environment records
 * through a ZSynthRecordWriter, and the sound graph as one flat block. WriteEnvironmentRecords
 * brackets each path's entries with a chain head and a chain end, and all chains with a begin and
 * an end; WriteEntry picks the record for one entry. The record functions return false as soon as
 * the writer refuses a record, while CopySoundGraphBlock allocates its own memory and depends on
 * its size sum matching what it writes.
 */
#include "engine/audio/soundengine/_wintel/ZSoundWintelCommands.h"

#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/ZSoundGraph.h"
#include "engine/audio/synth/ZSynthCommands.h"
#include "engine/audio/synth/_wintel/directsound/ZEaxProperties.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

namespace {

// Stores the float's bit pattern and moves the caller's pointer on by 4, so successive Put calls
// lay values end to end.
void PutFloat(std::uint8_t*& p, float v) {
  StoreLE32(p, std::bit_cast<std::uint32_t>(v));
  p += 4;
}
void PutWord(std::uint8_t*& p, std::uint32_t v) {
  StoreLE32(p, v);
  p += 4;
}
void PutVec(std::uint8_t*& p, const ZVec3& v) {
  PutFloat(p, v.x);
  PutFloat(p, v.y);
  PutFloat(p, v.z);
}

// False means only that the writer refused a record. An entry whose node or environment block is
// absent is skipped with true, so the rest of the chain is still written.
bool WriteEntry(ZSynthRecordWriter& writer, const ZSoundGraph& graph, const ZSoundPathEntry& entry) {
  switch (ESoundGraphEntry(entry.kind)) {
    case ESoundGraphEntry::kPortal:
      if (entry.id >= graph.GetNodeCount()) return true;
      return writer.EnvLowPass(graph.GetNode(entry.id).opening);
    case ESoundGraphEntry::kEnvironment: {
      const std::uint8_t* block = graph.GetEnvironmentBlock(entry.id);
      return block == nullptr || writer.EnvReverb(block);
    }
    case ESoundGraphEntry::kNoEnvironment:
      return writer.Begin(SYNTHCMD_ENVDEFAULTREVERB, synthrec::kEnvDefaultReverbSize) != nullptr;
    case ESoundGraphEntry::kBlended: {
      const std::uint8_t* own = graph.GetEnvironmentBlock(entry.id);
      const std::int32_t neighbourRoom = graph.GetNeighbourEnvironment();
      const std::uint8_t* neighbour =
          neighbourRoom >= 0 ? graph.GetEnvironmentBlock(std::uint32_t(neighbourRoom)) : nullptr;
      // A blend needs both rooms; with either block absent, this entry adds no reverb record.
      if (own == nullptr || neighbour == nullptr) return true;
      ZEaxListenerBlock blended;
      InterpolateEaxListener(EaxFromEnvironmentBlock(own), EaxFromEnvironmentBlock(neighbour), graph.GetBlendWeight(),
                             blended, false);
      std::uint8_t block[kEnvironmentBlockBytes];
      // Starting from the room's own block means that any byte EaxToEnvironmentBlock does not set
      // keeps that room's value.
      std::memcpy(block, own, sizeof block);
      EaxToEnvironmentBlock(blended, block);
      return writer.EnvReverb(block);
    }
    case ESoundGraphEntry::kFacing:
      return writer.EnvValue(entry.value);
  }
  return true;  // the graph makes no other kind
}

}  // namespace

bool WriteListenerRecord(ZSynthRecordWriter& writer, const ZMat3& orientation, const ZVec3& position) {
  ZListenerCommand l;
  const ZVec3* rows[3] = {&orientation.row0, &orientation.row1, &orientation.row2};
  for (int r = 0; r < 3; ++r) {
    // Rows lie one after another: component c of row r goes to index 3 * r + c, so row1.z lands at
    // 5.
    l.orientation[3 * r + 0] = rows[r]->x;
    l.orientation[3 * r + 1] = rows[r]->y;
    l.orientation[3 * r + 2] = rows[r]->z;
  }
  l.position[0] = position.x;
  l.position[1] = position.y;
  l.position[2] = position.z;
  return writer.Listener(l);
}

bool WriteEnvironmentRecords(ZSynthRecordWriter& writer, const ZSoundGraph& graph) {
  // Without a graph nothing is written, not even the begin record, and that counts as success.
  if (!graph.HasGraph()) return true;
  if (!writer.Simple(SYNTHCMD_ENVBEGIN)) return false;
  const int paths = graph.GetPathCount() < ZSoundGraph::kMaxPaths ? graph.GetPathCount() : ZSoundGraph::kMaxPaths;
  for (int i = 0; i < paths; ++i) {
    const ZSoundPath& path = graph.GetPath(i);
    // A refusal here or below returns at once, so the closing ENVEND is not written for that
    // frame.
    if (!writer.EnvChainHead(path.isNew, path.previous)) return false;
    // The stored count is capped at the size of the entries array, so the loop cannot read past
    // it.
    const std::uint32_t count = path.count < ZSoundPath::kMaxEntries ? path.count : ZSoundPath::kMaxEntries;
    for (std::uint32_t e = 0; e < count; ++e)
      if (!WriteEntry(writer, graph, path.entries[e])) return false;
    if (!writer.Simple(SYNTHCMD_ENVCHAINEND)) return false;
  }
  return writer.Simple(SYNTHCMD_ENVEND);
}

std::unique_ptr<std::uint8_t[]> CopySoundGraphBlock(const ZSoundGraph& graph, std::size_t& size) {
  const std::size_t n = graph.GetNodeCount(), l = graph.GetLinkCount(), r = graph.GetRoomCount();
  const std::size_t c = graph.GetConnectionCount(), m = graph.GetMapCount();
  // This sum must equal the bytes put below, or p runs past the block: five words of counts, three
  // words for each link and each room, and one word for each connection and map entry. A field
  // added to a loop needs its size constant changed too.
  size = ZSoundGraph::kHeaderSize + ZSoundGraph::kNodeSize * n + ZSoundGraph::kLinkSize * l +
         ZSoundGraph::kRoomSize * r + 4 * c + 4 * m;
  auto block = std::make_unique<std::uint8_t[]>(size);
  std::uint8_t* p = block.get();
  // The counts lead, in the order of the arrays that follow, so a reader can work out where each
  // array starts.
  for (std::size_t count : {n, l, r, c, m}) PutWord(p, std::uint32_t(count));
  for (std::uint32_t i = 0; i < n; ++i) {
    const ZSoundGraphNode& node = graph.GetNode(i);
    PutFloat(p, node.opening);
    PutWord(p, node.word1);
    PutWord(p, node.word2);
    PutWord(p, node.front);
    PutWord(p, node.back);
    PutVec(p, node.centre);
    PutVec(p, node.normal);
    for (const ZVec3& corner : node.corners) PutVec(p, corner);
  }
  for (std::uint32_t i = 0; i < l; ++i) {
    const ZSoundGraphLink& link = graph.GetLink(i);
    PutWord(p, link.node[0]);
    PutWord(p, link.node[1]);
    PutWord(p, link.value);
  }
  for (std::uint32_t i = 0; i < r; ++i) {
    const ZSoundGraphRoom& room = graph.GetRoom(i);
    // The connection count is stored between the two start indices; the order of these words is
    // part of the block's layout.
    PutWord(p, room.firstMap);
    PutWord(p, room.connectionCount);
    PutWord(p, room.firstConnection);
  }
  for (std::uint32_t i = 0; i < c; ++i) PutWord(p, graph.GetConnection(i));
  for (std::uint32_t i = 0; i < m; ++i) PutWord(p, graph.GetMapEntry(i));
  return block;
}

}  // namespace vq
