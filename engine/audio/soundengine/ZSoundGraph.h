// ZSoundGraph: how the rooms of a level connect for sound. Portals (nodes: door and window
// openings with an opening value, 0 closed), links (two portals in a row), and per room the
// sorted list of rooms it connects to. The graph answers which portal a sound takes from its
// room to the listener's (ComputePaths, every frame, building the path set the back-end turns
// into environment chains), whether a noise at one point is heard at another (CanHear) and
// whether two rooms are connected through open portals (IsConnected).
//
// The level's "sgp" file (little-endian, floats IEEE single) is the graph blob followed by an
// optional environment section:
//   header       N nodes, L links, R rooms, C connections, M map words (5 × u32)
//   N nodes      92 bytes: opening f32, two words carried for the back-end, front room u32,
//                back room u32, centre, normal (back room → front room), four corners in
//                winding order (each 3 × f32)
//   L links      12 bytes: first node, second node, value (carried for the back-end)
//   R rooms      12 bytes: first map index, connection count, first connection index
//   C words      bits 0-15 node (kind 0) / link (kind 1) / intermediate room (kind 2) index,
//                bits 16-29 the other room, bits 30-31 the kind (3 is refused). A connection of
//                rooms a < b is kept in a's list only; each list is sorted by the other room
//   M words      the room-portal map: room r's portal p is node map[first(r) + p]
//   names        up to the blob's end: zero-terminated room path name, u32 graph room index
//   environment  E × 116 bytes {graph room index u32, the room's 112-byte environment block},
//                then the footer {E u32, "SENV" u32}; absent when the file's last word is not
//                the tag. The name table ends where this section starts.
// Every count, index and name is checked when the blob is set; a damaged blob is refused with
// a message and the graph stays empty.
//
// Rooms refer to the graph through ZROOM::m_lSoundGraphNode (-1: not in the name table; such a
// room takes part in no path). Path entries of kind 2 and 5 name a room's environment block by
// the room's graph index (GetEnvironmentBlock), never by address.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZGEOM;
class ZROOM;

struct ZSoundGraphNode {
  float opening = 0.0f;  // 0 closed, else open (0 to 1 as the back-end reads it)
  std::uint32_t word1 = 0, word2 = 0;
  std::uint32_t front = 0, back = 0;  // graph room indexes
  ZVec3 centre{0, 0, 0};
  ZVec3 normal{0, 0, 0};  // from the back room to the front room
  ZVec3 corners[4]{};
};

struct ZSoundGraphLink {
  std::uint32_t node[2] = {0, 0};
  std::uint32_t value = 0;
};

struct ZSoundGraphRoom {
  std::uint32_t firstMap = 0;
  std::uint32_t connectionCount = 0;
  std::uint32_t firstConnection = 0;
};

enum class ESoundGraphEntry : std::uint32_t {
  kPortal = 1,       // id: node index; the back-end low-passes by the node's opening
  kEnvironment = 2,  // id: graph room index of the environment block
  kNoEnvironment = 3,
  kBlended = 5,  // id: graph room index; blended with the graph's neighbour block
  kFacing = 7,   // id: node index; value: |cos| of portal normal against listener → centre
};

struct ZSoundPathEntry {
  std::uint32_t id = 0;
  std::uint32_t kind = 0;
  float value = 0.0f;
};

struct ZSoundPath {
  static constexpr int kMaxEntries = 8;
  std::uint8_t isNew = 1;         // not in the previous frame's set
  std::int32_t previous = -1;     // its index in the previous frame's set, -1 none
  std::uint32_t signature[kMaxEntries] = {};
  std::uint32_t count = 0;
  ZSoundPathEntry entries[kMaxEntries];
};

// One audible sound as the path computation sees it. The engine fills the inputs from its
// instance, calls ComputePaths and moves the instance by the outcome.
struct ZSoundGraphSource {
  static constexpr std::uint32_t kRoomBound = 0x1;
  static constexpr std::uint32_t kAutoCull = 0x4;
  static constexpr std::uint32_t kDirectWithoutRoom = 0x20;

  const ZROOM* room = nullptr;  // the room the sound stands in (null: none)
  std::uint32_t flags = 0;      // the instance's flag word
  bool hasTarget = false;       // the instance has a target geom
  bool includesListenerRoom = false;  // its room include list holds the listener's room

  // Out: direct (plays, with `path` or without one, -1) or stays audible (no open portal:
  // the engine stops it); eventsOn: the owner's sound events are switched back on.
  bool direct = false;
  bool eventsOn = false;
  std::int32_t path = -1;
};

class ZSoundGraph {
 public:
  static constexpr int kMaxPaths = 32;
  static constexpr int kMaxCandidates = 32;
  static constexpr std::uint32_t kNoEnvironmentId = 0x12345678;
  static constexpr std::uint32_t kEnvironmentBlockSize = 112;
  static constexpr std::uint32_t kEnvironmentTag = 0x564E4553;  // "SENV"
  static constexpr std::uint32_t kHeaderSize = 20;
  static constexpr std::uint32_t kNodeSize = 92;
  static constexpr std::uint32_t kLinkSize = 12;
  static constexpr std::uint32_t kRoomSize = 12;
  static constexpr float kBlendRange = 200.0f;  // a listener this near a portal blends
  // CanHear flags: bit 0 tolerates up to the tolerance failed portals, bit 1 counts closed ones.
  static constexpr std::uint32_t kHearTolerant = 0x1;
  static constexpr std::uint32_t kHearClosed = 0x2;

  ZSoundGraph();
  virtual ~ZSoundGraph();

  // Reads and checks the file's bytes into the graph's own arrays (the bytes are not kept).
  // False, with the reason in `error`, when anything lies outside the blob or names an index
  // out of range; the graph is then empty.
  bool SetBlob(const std::uint8_t* data, std::size_t size, std::string& error);
  // Every room geom below the scene root (the root itself excluded) takes its graph index by
  // its full path name, case-blind, or -1. The name table is then dropped.
  virtual void Parse(ZGEOM* root);
  virtual void FreeArrays();

  // The frame's path set: path 0 is the listener's own; each source is classified (see
  // ZSoundGraphSource). Paths of the previous set absent from the new one go to the
  // removed-paths table. `listenerRoom` may be null (the listener in no room).
  virtual void ComputePaths(const ZROOM* listenerRoom, const ZVec3& listener, std::span<ZSoundGraphSource> sources);
  // Whether a noise at `from` (room fromRoom) is heard at `to` (room toRoom); rooms are graph
  // indexes. `distance` is not read.
  virtual bool CanHear(const ZVec3& from, const ZVec3& to, std::int32_t fromRoom, std::int32_t toRoom,
                       std::uint32_t flags, float distance) const;
  // Same room: true. Otherwise the first connection decides (quick: that one exists).
  virtual bool IsConnected(std::int32_t a, std::int32_t b, bool quick) const;

  // Room `room`'s portal `portal`, null out of range.
  ZSoundGraphNode* GetPortalOfRoom(std::int32_t room, std::int32_t portal);
  // The engine's SetPortalOpening: ignored when any index is out of range.
  void SetPortalOpening(std::int32_t room, std::int32_t portal, float value);
  // The link's node that faces `room` (else the other).
  std::uint32_t GetLinkNodeOnSide(std::uint32_t link, std::uint32_t room) const;
  void ResetPaths();
  static int FindPath(const ZSoundPath* paths, int count, const ZSoundPath& record);
  static void CopyPath(ZSoundPath& to, const ZSoundPath& from) { to = from; }
  // Step 1 of ComputePaths: the nearest portal shape of the listener's room within the blend
  // range gives the neighbour's block and the blend weight (1 - c²) / 2, c = distance / 200.
  void NearestPortalBlend(const ZROOM* listenerRoom, const ZVec3& listener);
  std::int32_t FindRoomIndex(const char* name) const;
  // A room's environment block by graph index, null when it has none.
  const std::uint8_t* GetEnvironmentBlock(std::uint32_t room) const;

  // --- State read by the engine and the back-end
  bool HasGraph() const { return !m_Rooms.empty(); }
  int GetPathCount() const { return m_nPaths; }
  const ZSoundPath& GetPath(int i) const { return m_Paths[i]; }
  // Previous-set indexes of the paths that went this frame.
  const std::vector<std::uint32_t>& GetRemovedPaths() const { return m_RemovedPaths; }
  void ClearRemovedPaths() { m_RemovedPaths.clear(); }
  std::int32_t GetListenerRoom() const { return m_lListenerRoom; }
  bool IsBlending() const { return m_bBlending; }
  float GetBlendWeight() const { return m_fBlendWeight; }
  std::int32_t GetNeighbourEnvironment() const { return m_lNeighbourRoom; }  // graph room, -1 none
  void SetTolerance(std::uint8_t t) { m_nTolerance = t; }
  void SetPathsDisabled(bool d) { m_bPathsDisabled = d; }
  void SetEnvironmentMorph(bool on) { m_bEnvMorph = on; }
  std::uint32_t GetNodeCount() const { return std::uint32_t(m_Nodes.size()); }
  const ZSoundGraphNode& GetNode(std::uint32_t i) const { return m_Nodes[i]; }
  std::uint32_t GetLinkCount() const { return std::uint32_t(m_Links.size()); }
  const ZSoundGraphLink& GetLink(std::uint32_t i) const { return m_Links[i]; }
  std::uint32_t GetRoomCount() const { return std::uint32_t(m_Rooms.size()); }
  const ZSoundGraphRoom& GetRoom(std::uint32_t i) const { return m_Rooms[i]; }
  std::uint32_t GetConnectionCount() const { return std::uint32_t(m_Connections.size()); }
  std::uint32_t GetConnection(std::uint32_t i) const { return m_Connections[i]; }
  std::uint32_t GetMapCount() const { return std::uint32_t(m_Map.size()); }
  std::uint32_t GetMapEntry(std::uint32_t i) const { return m_Map[i]; }
  const std::vector<std::pair<std::string, std::uint32_t>>& GetNames() const { return m_Names; }

 private:
  struct Oriented {
    ZVec3 corners[4];
    ZVec3 normal;
  };
  // Best connection from room a to room b as the listener hears it: its entries appended to
  // `path`; true when one of the connections was open.
  bool BestPortal(std::uint32_t a, std::uint32_t b, const ZVec3& listener, ZSoundPath& path) const;
  // The first connection of lo's list whose other room is hi, or -1.
  std::int64_t FindConnection(std::uint32_t lo, std::uint32_t hi) const;
  bool ConnectionOpen(std::uint32_t connection) const;
  Oriented OrientPortal(const ZSoundGraphNode& node, std::uint32_t farRoom) const;
  static bool PortalPlanes(const Oriented& portal, const ZVec3& centre, const ZVec3& from, const ZVec3& to);
  bool AddPath(ZSoundPath& record, std::int32_t& index);

  std::vector<ZSoundGraphNode> m_Nodes;
  std::vector<ZSoundGraphLink> m_Links;
  std::vector<ZSoundGraphRoom> m_Rooms;
  std::vector<std::uint32_t> m_Connections;
  std::vector<std::uint32_t> m_Map;
  std::vector<std::pair<std::string, std::uint32_t>> m_Names;
  std::vector<std::int32_t> m_EnvIndex;  // per graph room: index into m_Environments, -1 none
  std::vector<std::array<std::uint8_t, kEnvironmentBlockSize>> m_Environments;

  float m_fBlendWeight = 0.0f;
  std::int32_t m_lListenerRoom = -1;
  std::int32_t m_lNeighbourRoom = -1;
  bool m_bBlending = false;
  bool m_bEnvMorph = true;
  std::uint8_t m_nTolerance = 5;
  bool m_bPathsDisabled = false;
  std::vector<std::uint32_t> m_RemovedPaths;
  int m_nPaths = 0;
  ZSoundPath m_Paths[kMaxPaths];
  int m_nPrevious = 0;
  ZSoundPath m_Previous[kMaxPaths];
};

}  // namespace vq
