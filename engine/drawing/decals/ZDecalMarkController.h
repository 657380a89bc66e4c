// ZDecalMarkController: the decals of the scene (marks left on walls, floors and objects) and,
// as its first member, the pool of marks on characters (ZBoneMarkPool). A decal is asked for
// with a world position, a projection direction, a size and a decal prim (the template mesh of
// its material); at the start of the next frame the controller finds the geoms around it, cuts
// a mesh out of each one's surface (ZDecalCutter) and links those meshes to the geoms, whose
// render entries draw them as dynamic items. Decals can be faded, handed to a callback once
// their meshes exist, and removed through a queue.
//
// Fixed pools: 128 decals, 256 links (one link = one decal mesh on one geom), each threaded as
// a free list; a full decal pool refuses a new decal, a full link pool leaves the decal on
// fewer geoms. A decal takes at most eight geoms of the 32 the collision world finds; characters
// are skipped (they take bone marks). A geom with at least one link carries the has-decals flag
// and its entry is told to rebuild its items whenever its links change. Main thread only.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/drawing/decals/ZBoneMarkPool.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBaseGeom;
class ZPrimAccessMesh;

class ZDecalMarkController {
 public:
  static constexpr int kDecals = 128;
  static constexpr int kLinks = 256;
  static constexpr int kMaxGeoms = 32;          // found around a decal
  static constexpr int kMaxLinksPerDecal = 8;   // geoms a decal takes
  static constexpr int kMaxListedTriangles = 32;
  static constexpr int kMaxCallbackLinks = 512;
  static constexpr std::uint16_t kNone = 0xFFFF;
  static constexpr std::uint32_t kMeshHidden = 1u << 23;
  static constexpr std::uint32_t kDecalFlagsTaken = 0x6;  // mesh decal flags bit 1 or 2

  struct Decal;

  struct ZLink {
    ZBaseGeom* record = nullptr;
    ZPrimAccessMesh* mesh = nullptr;  // the editable copy cut for this geom (owned)
    float* texCoords = nullptr;       // u, v per vertex when the decal keeps them (owned), else null
    Decal* decal = nullptr;
    ZLink* decalPrev = nullptr;
    ZLink* decalNext = nullptr;
    ZLink* geomPrev = nullptr;
    ZLink* geomNext = nullptr;
    std::uint16_t nextFree = kNone;
  };

  // What a callback receives: the decal's links when its meshes are made.
  struct ZCallbackLinks {
    struct Entry {
      ZBaseGeom* record;
      float* texCoords;
      ZPrimAccessMesh* mesh;
    };
    std::uint32_t count = 0;
    std::uint32_t reserved = 0;
    Entry entries[kMaxCallbackLinks];
  };
  using Callback = void (*)(ZCallbackLinks& links, std::uintptr_t value1, std::uintptr_t value2);

  struct Decal {
    ZVec3 position{0, 0, 0};   // world
    ZVec3 direction{0, 0, 0};  // world, the projection
    float rotation = 0.0f;     // degrees about the projection
    PrimRef prim = 0;          // the decal material's template mesh
    float radius = 0.0f;       // search radius
    float size = 0.0f;         // half the square's side
    float rect[4] = {};        // texture rectangle t0..t3
    float one = 1.0f;
    Callback callback = nullptr;
    std::uintptr_t values[2] = {};
    bool keepTexCoords = false;
    Decal* newer = nullptr;
    Decal* older = nullptr;
    Decal* nextCallback = nullptr;
    Decal* nextNew = nullptr;
    Decal* nextRemoval = nullptr;
    ZLink* firstLink = nullptr;
    bool queued = false;
    std::uint16_t nextFree = kNone;
  };

  explicit ZDecalMarkController(IDecalEntryHost* host = nullptr);
  ~ZDecalMarkController();
  ZDecalMarkController(const ZDecalMarkController&) = delete;
  ZDecalMarkController& operator=(const ZDecalMarkController&) = delete;

  void SetHost(IDecalEntryHost* host);
  // Empty pools and lists (the bone marks too).
  void Init();
  // Every live decal is removed and the pools are threaded again.
  void Shutdown();

  // A new decal (its meshes are made by the next ProcessFrame), or null when all 128 are live.
  // The prim must not be 0.
  Decal* AddDecal(const ZVec3& position, const ZVec3& direction, PrimRef prim, float radius, float size,
                  const float rect[4], bool keepTexCoords, float rotation);
  // Puts the decal on the removal queue once.
  Decal* QueueRemoval(Decal* decal);
  // The callback (not null) is called once, at the next ProcessFrame; a decal keeps its first.
  Decal* SetCallback(Decal* decal, Callback callback, std::uintptr_t value1, std::uintptr_t value2);
  // Fade t (0 shown, 1 gone) as the alpha of every vertex of the decal's meshes:
  // trunc((1 - t) x 255), held to 0..255.
  void SetDecalFade(Decal* decal, float fade);
  // Once per frame, before the entries are collected: new decals get their meshes, callbacks
  // run, queued decals go.
  void ProcessFrame();
  // The prims of the geom's decal meshes in link order, at most `capacity`; their count.
  int ListGeomDecalPrims(const ZBaseGeom* record, PrimRef* out, int capacity) const;
  // When a geom's render entry goes: its links go (the decals stay, on fewer geoms); a
  // character's bone marks go instead.
  void RemoveGeomDecals(ZBaseGeom* record);

  // Lets go of the links and marks of records that are gone, without touching them (their
  // decals stay, on fewer geoms). `isLive` tells a live record.
  void ForgetDeadRecords(bool (*isLive)(const ZBaseGeom* record));
  // Every decal, link and mark goes without touching any record (the scene's records may be
  // gone already). A live record keeps its has-decals flag until its entry goes, when
  // RemoveGeomDecals finds no links and clears the flag.
  void ForgetAll();

  // --- the steps, reachable for tests
  void BuildDecalMeshes(Decal* decal);
  // The decal mesh cut out of the record's model in its local space, or null when nothing of
  // it lies under the square.
  ZPrimAccessMesh* CreateDecalMesh(ZBaseGeom* record, PrimRef prim, const ZVec3& position,
                                   const ZVec3& direction, float size, float rotation, const float rect[4]);
  bool LinkDecalMesh(Decal* decal, ZBaseGeom* record, ZPrimAccessMesh* mesh);
  void RemoveDecal(Decal* decal);

  ZBoneMarkPool& BoneMarks() { return m_BoneMarks; }
  int GetDecalCount() const { return m_nDecals; }
  int GetLinkCount() const { return m_nLinks; }
  Decal* GetNewest() const { return m_pNewest; }
  int IndexOf(const Decal* decal) const { return int(decal - m_Decals); }
  // The record of slot `index` (0..127), live or free (a free one has no prim).
  Decal* DecalAt(int index) { return &m_Decals[index]; }
  static int LinkCount(const Decal* decal);

 private:
  void ThreadFreeLists();
  void FreeLink(ZLink* link);
  void UnlinkFromDecal(ZLink* link);

  ZBoneMarkPool m_BoneMarks;
  IDecalEntryHost* m_pHost;
  Decal m_Decals[kDecals];
  std::uint16_t m_nDecals = 0;
  std::uint16_t m_nFreeDecal = 0;
  ZLink m_Links[kLinks];
  std::uint16_t m_nLinks = 0;
  std::uint16_t m_nFreeLink = 0;
  Decal* m_pNewest = nullptr;
  Decal* m_pCallbacks = nullptr;
  Decal* m_pNew = nullptr;
  Decal* m_pRemovals = nullptr;
  // A geom record's first link. Keyed by the record's address: in memory only.
  std::unordered_map<const ZBaseGeom*, ZLink*> m_GeomLinks;
  // Set by ForgetAll: records may carry the has-decals flag without links since.
  bool m_bForgotLinks = false;
};

}  // namespace vq
