// ZSoundGraph: reading and checking the "sgp" file, the room name look-up and the small
// accessors. The path, hearing and connection walks are in ZSoundGraphPaths.cpp.
#include "engine/audio/soundengine/ZSoundGraph.h"

#include <cstring>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZROOM.h"

namespace vq {

namespace {

// Built byte by byte, so neither alignment nor the host's byte order matters: the bytes 53 45 4E
// 56 give 0x564E4553.
std::uint32_t ReadU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

float ReadF32(const std::uint8_t* p) {
  const std::uint32_t bits = ReadU32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

ZVec3 ReadVec3(const std::uint8_t* p) { return ZVec3{ReadF32(p), ReadF32(p + 4), ReadF32(p + 8)}; }

// Folds A to Z only; other bytes must match exactly. Both names must end together, so "Hall" does
// not match "Hall2".
bool SameNameCaseBlind(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    const unsigned char lx = x >= 'A' && x <= 'Z' ? x + 32 : x, ly = y >= 'A' && y <= 'Z' ? y + 32 : y;
    if (lx != ly) return false;
  }
  return i == a.size() && !b[i];
}

bool Fail(std::string& error, const std::string& what) {
  error = "sound graph: " + what;
  return false;
}

}  // namespace

ZSoundGraph::ZSoundGraph() { ResetPaths(); }

ZSoundGraph::~ZSoundGraph() = default;

// Empties the graph and the path state. The tolerance and the path and morph switches stay as set,
// and room geoms keep the indexes an earlier Parse gave them.
void ZSoundGraph::FreeArrays() {
  m_Nodes.clear();
  m_Links.clear();
  m_Rooms.clear();
  m_Connections.clear();
  m_Map.clear();
  m_Names.clear();
  m_EnvIndex.clear();
  m_Environments.clear();
  m_lListenerRoom = -1;
  m_lNeighbourRoom = -1;
  m_bBlending = false;
  m_fBlendWeight = 0.0f;
  m_RemovedPaths.clear();
  ResetPaths();
}

// Clears the graph first, then reads each table into a local and moves them into the members after
// the last check, so a refusal leaves the graph empty rather than half filled.
bool ZSoundGraph::SetBlob(const std::uint8_t* data, std::size_t size, std::string& error) {
  FreeArrays();
  if (!data || size < kHeaderSize) return Fail(error, "the blob is shorter than its header");

  // The environment section, when the last word is its tag.
  std::size_t blobSize = size;
  std::uint32_t envCount = 0;
  // At least 28 bytes are needed, so the two footer words cannot overlap the header. Without the
  // tag the whole file is the blob.
  if (size >= kHeaderSize + 8 && ReadU32(data + size - 4) == kEnvironmentTag) {
    envCount = ReadU32(data + size - 8);
    // Done in 64 bits so that a huge count cannot wrap past the check. Two blocks take 2 × 116 + 8
    // = 240 bytes, which leaves a file of 1000 bytes a blob of 760.
    const std::uint64_t envBytes = std::uint64_t(envCount) * (4 + kEnvironmentBlockSize) + 8;
    if (envBytes > size - kHeaderSize) return Fail(error, "the environment section runs past the file");
    blobSize = size - std::size_t(envBytes);
  }

  const std::uint32_t n = ReadU32(data), l = ReadU32(data + 4), r = ReadU32(data + 8), c = ReadU32(data + 12),
                      m = ReadU32(data + 16);
  // Also in 64 bits, and tested before the tables are sized, so a false count is refused rather
  // than allocated. Two nodes, one link, two rooms, one connection and two map words need 20 + 184
  // + 12 + 24 + 4 + 8 = 252 bytes.
  const std::uint64_t tables = kHeaderSize + std::uint64_t(n) * kNodeSize + std::uint64_t(l) * kLinkSize +
                               std::uint64_t(r) * kRoomSize + std::uint64_t(c) * 4 + std::uint64_t(m) * 4;
  if (tables > blobSize) {
    return Fail(error, "the counts (" + std::to_string(n) + " nodes, " + std::to_string(l) + " links, " +
                           std::to_string(r) + " rooms, " + std::to_string(c) + " connections, " +
                           std::to_string(m) + " map words) run past the blob of " + std::to_string(blobSize) +
                           " bytes");
  }
  // Indexes of nodes, links and rooms travel in 16 and 14 bits of a connection word.
  if (n > 0x10000 || l > 0x10000 || r > 0x4000) return Fail(error, "more nodes, links or rooms than it can address");

  // One cursor runs through the five tables and on into the names, so the loops must keep the
  // file's order and each must advance by its whole record.
  const std::uint8_t* p = data + kHeaderSize;
  std::vector<ZSoundGraphNode> nodes(n);
  for (std::uint32_t i = 0; i < n; ++i, p += kNodeSize) {
    ZSoundGraphNode& node = nodes[i];
    node.opening = ReadF32(p);
    node.word1 = ReadU32(p + 4);
    node.word2 = ReadU32(p + 8);
    node.front = ReadU32(p + 12);
    node.back = ReadU32(p + 16);
    node.centre = ReadVec3(p + 20);
    node.normal = ReadVec3(p + 32);
    for (int k = 0; k < 4; ++k) node.corners[k] = ReadVec3(p + 44 + 12 * k);
    if (node.front >= r || node.back >= r) return Fail(error, "node " + std::to_string(i) + " names a room out of range");
  }
  std::vector<ZSoundGraphLink> links(l);
  for (std::uint32_t i = 0; i < l; ++i, p += kLinkSize) {
    links[i].node[0] = ReadU32(p);
    links[i].node[1] = ReadU32(p + 4);
    links[i].value = ReadU32(p + 8);
    if (links[i].node[0] >= n || links[i].node[1] >= n) {
      return Fail(error, "link " + std::to_string(i) + " names a node out of range");
    }
  }
  std::vector<ZSoundGraphRoom> rooms(r);
  for (std::uint32_t i = 0; i < r; ++i, p += kRoomSize) {
    rooms[i].firstMap = ReadU32(p);
    rooms[i].connectionCount = ReadU32(p + 4);
    rooms[i].firstConnection = ReadU32(p + 8);
    // A start equal to the map's size is accepted; GetPortalOfRoom then answers null for that
    // room.
    if (rooms[i].firstMap > m) return Fail(error, "room " + std::to_string(i) + " starts past the portal map");
    if (std::uint64_t(rooms[i].firstConnection) + rooms[i].connectionCount > c) {
      return Fail(error, "room " + std::to_string(i) + "'s connections run past the table");
    }
  }
  std::vector<std::uint32_t> connections(c);
  for (std::uint32_t i = 0; i < c; ++i, p += 4) {
    const std::uint32_t w = ReadU32(p);
    // For example, 0x40020005 splits into index 5, other room 2 and kind 1: link 5 leads to room
    // 2.
    const std::uint32_t index = w & 0xFFFF, other = (w >> 16) & 0x3FFF, kind = w >> 30;
    const bool ok = other < r && ((kind == 0 && index < n) || (kind == 1 && index < l) || (kind == 2 && index < r));
    if (!ok) {
      return Fail(error, "connection " + std::to_string(i) +
                             (kind == 3 ? " is of the invalid kind 3" : " names an index out of range"));
    }
    connections[i] = w;
  }
  std::vector<std::uint32_t> map(m);
  for (std::uint32_t i = 0; i < m; ++i, p += 4) {
    map[i] = ReadU32(p);
    if (map[i] >= n) return Fail(error, "portal map entry " + std::to_string(i) + " names a node out of range");
  }

  std::vector<std::pair<std::string, std::uint32_t>> names;
  const std::uint8_t* end = data + blobSize;
  while (p < end) {
    // The search stops at the blob's end, and the zero it finds bounds the string constructions
    // below.
    const void* zero = std::memchr(p, 0, std::size_t(end - p));
    if (!zero) return Fail(error, "a room name runs past the blob");
    const std::uint8_t* after = static_cast<const std::uint8_t*>(zero) + 1;
    if (end - after < 4) return Fail(error, "a room name lacks its room index");
    const std::uint32_t index = ReadU32(after);
    if (index >= r) return Fail(error, "the room name \"" + std::string(reinterpret_cast<const char*>(p)) +
                                           "\" names a room out of range");
    names.emplace_back(std::string(reinterpret_cast<const char*>(p)), index);
    p = after + 4;
  }

  std::vector<std::int32_t> envIndex(r, -1);
  std::vector<std::array<std::uint8_t, kEnvironmentBlockSize>> environments(envCount);
  const std::uint8_t* e = data + blobSize;
  for (std::uint32_t i = 0; i < envCount; ++i, e += 4 + kEnvironmentBlockSize) {
    const std::uint32_t room = ReadU32(e);
    if (room >= r) return Fail(error, "environment block " + std::to_string(i) + " names a room out of range");
    if (envIndex[room] >= 0) return Fail(error, "room " + std::to_string(room) + " has two environment blocks");
    envIndex[room] = std::int32_t(i);
    std::memcpy(environments[i].data(), e + 4, kEnvironmentBlockSize);
  }

  m_Nodes = std::move(nodes);
  m_Links = std::move(links);
  m_Rooms = std::move(rooms);
  m_Connections = std::move(connections);
  m_Map = std::move(map);
  m_Names = std::move(names);
  m_EnvIndex = std::move(envIndex);
  m_Environments = std::move(environments);
  return true;
}

// The first match wins when a name occurs twice. Once Parse has dropped the table, the result is
// -1 for any name.
std::int32_t ZSoundGraph::FindRoomIndex(const char* name) const {
  for (const auto& [entry, index] : m_Names) {
    if (SameNameCaseBlind(entry, name)) return std::int32_t(index);
  }
  return -1;
}

// Needs the names from a preceding SetBlob: they are dropped at the end, even for a null root, so
// a second Parse alone would set each room it finds to -1.
void ZSoundGraph::Parse(ZGEOM* root) {
  if (root) {
    ZBaseGeom* record = root->GetBaseGeom();
    std::string path;
    for (root->NextDescendant(record); record; root->NextDescendant(record)) {
      ZGEOM* geom = record->GetGeom();
      if (!geom || !geom->IsKindOf<ZROOM>()) continue;
      geom->GetPathName(path, false);
      static_cast<ZROOM*>(geom)->m_lSoundGraphNode = FindRoomIndex(path.c_str());
    }
  }
  m_Names.clear();
  m_Names.shrink_to_fit();
}

ZSoundGraphNode* ZSoundGraph::GetPortalOfRoom(std::int32_t room, std::int32_t portal) {
  if (room < 0 || portal < 0 || std::uint32_t(room) >= m_Rooms.size()) return nullptr;
  // The 64-bit sum cannot wrap. A room whose map starts at 6 finds its portal 2 in map entry 8.
  const std::uint64_t at = std::uint64_t(m_Rooms[room].firstMap) + std::uint32_t(portal);
  if (at >= m_Map.size()) return nullptr;
  return &m_Nodes[m_Map[at]];  // map entries were checked against the node count
}

void ZSoundGraph::SetPortalOpening(std::int32_t room, std::int32_t portal, float value) {
  if (ZSoundGraphNode* node = GetPortalOfRoom(room, portal)) node->opening = value;
}

// The link index must be below the link count. The first node wins when both touch the room: with
// node 3 between rooms 1 and 2 and node 7 between 2 and 4, room 2 gives 3 and room 4 gives 7.
std::uint32_t ZSoundGraph::GetLinkNodeOnSide(std::uint32_t link, std::uint32_t room) const {
  const ZSoundGraphLink& k = m_Links[link];
  const ZSoundGraphNode& first = m_Nodes[k.node[0]];
  return first.front == room || first.back == room ? k.node[0] : k.node[1];
}

// The pointer goes into the graph's own storage and is good until the next FreeArrays or SetBlob.
const std::uint8_t* ZSoundGraph::GetEnvironmentBlock(std::uint32_t room) const {
  if (room >= m_EnvIndex.size() || m_EnvIndex[room] < 0) return nullptr;
  return m_Environments[m_EnvIndex[room]].data();
}

// Leaves one path, whose single entry stands for no environment. Setting m_nPrevious to 0 empties
// the previous set by its count; the old records are not wiped.
void ZSoundGraph::ResetPaths() {
  m_nPaths = 1;
  m_Paths[0] = ZSoundPath{};
  m_Paths[0].count = 1;
  m_Paths[0].signature[0] = kNoEnvironmentId;
  m_Paths[0].entries[0] = {kNoEnvironmentId, std::uint32_t(ESoundGraphEntry::kNoEnvironment), 0.0f};
  m_nPrevious = 0;
}

// Two paths are the same when their signatures agree in length and words; entry values are not
// compared. The record's count must not exceed 8, the size of the signature.
int ZSoundGraph::FindPath(const ZSoundPath* paths, int count, const ZSoundPath& record) {
  for (int i = 0; i < count; ++i) {
    if (paths[i].count != record.count) continue;
    if (std::memcmp(paths[i].signature, record.signature, sizeof(std::uint32_t) * record.count) == 0) return i;
  }
  return -1;
}

}  // namespace vq
