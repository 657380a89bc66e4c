// ZPrimControlWintel: the renderer's prim manager over the installed prim data (ZPrimDataBlock).
// It resolves references, adds and releases dynamic prims, walks chains and models, answers
// bounds, light, bone and vertex questions, creates light and sprite prims, and answers the
// scene's prim queries (ZPrimControlBase).
//
// Every read of a prim goes through a view of its block that knows the block's size: a field
// outside the block reads as 0 and is never written, so a prim that was not checked still
// cannot reach memory outside its block. CheckPrim checks a prim and everything it reaches
// (offsets, sizes, counts, handles, vertex indices) before a scene object takes it.
//
// Programming errors (a light operation on another kind, a cone angle outside 0 to pi/2,
// appending a chain to itself, resolving with no prim data) are assertions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/drawing/prim/ZPrimControlLinks.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimDataBlock.h"
#include "engine/drawing/prim/ZPrimSprites.h"
#include "engine/drawing/prim/ZRenderBoneResources.h"
#include "engine/drawing/entry/ZRenderEntryBones.h"
#include "engine/zstdlib/math/ZSplineKnot.h"
#include "engine/system/modules/ZPrimAccess.h"
#include "engine/system/modules/ZPrimControlBase.h"

namespace vq {

// The fields of a light prim, in the order of the record (kind-independent values first).
struct ZLightDescription {
  std::uint8_t kind = 0;
  std::uint16_t flags = 0;
  std::uint32_t colour = 0;
  float intensity = 0.0f;
  std::uint32_t parameter = 0;
  float nearRange = 0.0f;
  float range = 0.0f;
  float recip = 0.0f;
  float outer = 0.0f, inner = 0.0f, cosOuter = 0.0f, cosInner = 0.0f, coneRecip = 0.0f;
  std::uint32_t projector = 0;
};

// A prim to copy into a chain with the materials its legacy meshes take (BuildChain).
struct ZPrimDescription {
  PrimRef prim = 0;
  std::uint16_t secondaryMaterial = 0;  // stored at 14
  std::uint16_t legacyMaterial = 0;     // stored at 4
};

// A bounds-checked view of one block.
struct ZPrimView {
  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;

  explicit operator bool() const { return data != nullptr; }
  bool Has(std::uint32_t at, std::uint32_t n) const { return data && at <= size && n <= size - at; }
  std::uint8_t U8(std::uint32_t at) const;
  std::uint16_t U16(std::uint32_t at) const;
  std::uint32_t U32(std::uint32_t at) const;
  float F32(std::uint32_t at) const;
  void Vec3(std::uint32_t at, float out[3]) const;
  bool SetU8(std::uint32_t at, std::uint8_t v);
  bool SetU16(std::uint32_t at, std::uint16_t v);
  bool SetU32(std::uint32_t at, std::uint32_t v);
  bool SetF32(std::uint32_t at, float v);
  std::uint16_t Type() const { return Has(0, primdata::kCommonHeaderSize) ? U16(primdata::kType) : 0xFFFFu; }
};

class ZPrimControlWintel final : public ZPrimControlBase, public IPrimAccessHost {
 public:
  ZPrimControlWintel();
  ~ZPrimControlWintel() override;

  // --- Prim data (the module's scene load: Compact, then Install).
  ZPrimDataBlock& Data() { return m_Data; }
  void SetSceneName(const std::string& name) { m_Data.SetSceneName(name); }
  std::size_t CompactPrimData(std::vector<std::uint8_t>& data, std::size_t size);
  bool InstallPrimData(std::vector<std::uint8_t> data, std::size_t capacity);
  void Clear();
  // The engine's data resources of the installed data (resource directory), by id.
  const std::vector<std::pair<std::uint32_t, ZPrimView>>& Resources() const { return m_Resources; }
  // Messages about refused prims and data (also logged).
  const std::vector<std::string>& Messages() const { return m_Messages; }

  // --- Resolution.
  ZPrimView View(PrimRef ref) const;
  std::uint8_t* Resolve(PrimRef handle) const;
  bool IsInPrimData(const void* address) const { return m_Data.IsInPrimData(address); }
  bool IsDynamicHandle(PrimRef handle) const { return m_Data.IsDynamicHandle(handle); }
  PrimRef AddPrimData(const void* data, std::uint32_t size, bool toBottom) { return m_Data.AddPrimData(data, size, toBottom); }
  void ReleaseHandle(PrimRef handle) { m_Data.ReleaseHandle(handle); }

  // --- What the mesh accessors ask of the prim data (the control is their host while it lives).
  std::uint32_t PrimBlockSize(std::uint32_t handle) const override { return m_Data.IsReachable() ? m_Data.Size(handle) : 0; }
  void ReleasePrimHandle(std::uint32_t handle) override { ReleaseHandle(handle); }

  // --- Chains and models.
  std::uint16_t GetPrimTypeOf(PrimRef h) const { return View(h).Type(); }
  int GetChainLength(PrimRef h) const;
  PrimRef GetChainElement(PrimRef h, std::uint32_t n) const;
  int ListChain(PrimRef h, PrimRef* out, int capacity) const;
  void AppendChain(PrimRef h, PrimRef next);
  bool IsModelMarked(PrimRef h) const;
  std::uint8_t GetFlagByte1(PrimRef h) const { return View(h).U8(primdata::kFlagByte1); }
  std::uint16_t GetSubPrimMaterialId(PrimRef h, std::uint32_t index) const;
  bool HasVariant(PrimRef h, std::uint8_t variant) const;
  std::uint8_t GetMaxVariant(PrimRef h) const;
  std::uint32_t GetLegacyMeshFlags(PrimRef h) const;
  std::uint32_t GetPrimRecordSize(const ZPrimView& prim) const;
  PrimRef DuplicatePrim(PrimRef h, std::uint32_t flags);
  // DuplicatePrim for each prim of the chain, the copies linked in order; 0 when any prim
  // cannot be copied (the copies made so far stay unreferenced in the dynamic area).
  PrimRef DuplicateChain(PrimRef h, std::uint32_t flags);
  void MergeChainBounds(PrimRef h);
  // "Bones %d Vertices %d" or "Vertices %d" for a model, cut to `length` with its zero.
  void DescribePrimText(char* text, int length, PrimRef h) const;
  void QuantiseFadeLevels(PrimRef h, PrimRef target);

  // Copies the chain of d.prim (records only, DuplicateChain) and gives each legacy mesh of
  // the copy d's two material values; 0 when any prim of the chain could not be copied.
  PrimRef CopyChainWithMaterial(const ZPrimDescription& d);
  // The chain handles[0] .. handles[a-1] followed by copies of the descriptions' chains, with
  // the bounds of its legacy meshes merged into the first's; returns handles[0]. Nothing is
  // built (0) when a is 0 or a copy fails.
  PrimRef BuildChain(const PrimRef* handles, int a, const ZPrimDescription* descriptions, int n);

  // --- The render module's materials and entries (borrowed; null: none). The materials' use
  // counts are counted over the models of the prim data when it is installed, and again over
  // a loaded entry before compaction applies its pending releases.
  void SetMaterialSource(IPrimMaterialSource* materials) { m_pMaterials = materials; }
  void SetRenderEntries(IPrimRenderEntries* entries) { m_pEntries = entries; }
  // What a mesh record holds from offset 40 on (a sub-mesh table without materials).
  ZMeshRecordLayout GetMeshRecordLayout(const ZPrimView& mesh) const {
    return m_pMaterials ? m_pMaterials->GetMeshRecordLayout(mesh.U16(primdata::kMaterialId)) : ZMeshRecordLayout::kSubMeshes;
  }
  bool DrawsIndexStrips(const ZPrimView& mesh) const {
    return m_pMaterials && m_pMaterials->DrawsIndexStrips(mesh.U16(primdata::kMaterialId));
  }
  // First prim of the chain with a legacy material whose name equals `name` (case ignored);
  // a null name or "*" matches any legacy material. 0 when none.
  PrimRef FindPrimByMaterialName(PrimRef h, const char* name) const;
  std::uint16_t FindLegacyMaterialIndex(PrimRef h, const char* name) const;
  // Legacy meshes only (nothing when either is a model): the legacy material index and the
  // material parameter at 16 of `source` go to `h`; false when nothing was copied.
  bool CopyMaterialFrom(PrimRef h, PrimRef source);
  // The render module's record of the legacy material of a legacy mesh or plane volume.
  const void* GetLegacyMaterial(PrimRef h) const;
  // The largest texture value of the materials of a model's sub-prims; false when it is 0.
  bool GetMaxMaterialTextureValue(PrimRef h, std::uint32_t& result) const;
  // The geom record's render entry (when it has one) takes `value` as its view-space value.
  void SetEntryViewSpace(const ZBaseGeom& record, std::uint32_t value);
  // Asks the current draw to update the entry of a record with a prim and an entry; 0 else.
  std::uint32_t UpdateGeomEntry(ZBaseGeom& record, std::uint32_t argument);

  // --- Geometry of legacy meshes; every index, count and offset is checked against the blocks.
  // The triangles of a legacy mesh (type 0 or 1): its strips (alternate triangles with their
  // second and third corners swapped), or without index data its vertices as a triangle list.
  // Degenerate triangles are skipped. Returns how many the sink took.
  int CollectLegacyTriangles(IPrimTriangleSink& sink, PrimRef h) const;
  // The same for every prim of the chain; stops after the first model.
  int CollectChainTriangles(IPrimTriangleSink& sink, PrimRef h) const;
  // The positions of the vertices the first strip lists, in strip order, at most `capacity`.
  int GetIndexedPositions(PrimRef h, float* xyz, int capacity) const;
  // The colours of the first `count` vertices (at most the vertex count); returns how many.
  int GetLegacyColours(PrimRef h, std::uint32_t* argb, int count) const;
  // The positions of the first min(vertex count x frames, capacity) vertices.
  int GetLegacyPositions(PrimRef h, float* xyz, int capacity) const;
  // A legacy mesh's values at 72, 76, 80; a vertex-animated model's (flag bit 1) u16 at 48,
  // u16 at 50 and u32 at 44 of its first mesh sub-prim. False when neither applies.
  bool GetVertexAnimInfo(PrimRef h, std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) const;
  // A legacy triangle list's triangle count (vertex count / 3; 0 for one that is not a whole
  // number of triangles), and setting it (3n vertices, which the vertex data must hold).
  std::uint32_t GetLegacyTriangleCount(PrimRef h) const;
  bool SetLegacyTriangleCount(PrimRef h, std::uint32_t n);

  // --- Legacy meshes.
  std::uint32_t GetLegacyElementCount(PrimRef h, int element) const;
  // Copies up to `count` elements (1 positions, 2 colours, 4 normals, 8 texture coordinates,
  // 16 raw index words); returns how many were copied.
  std::uint32_t GetLegacyVertexElements(PrimRef h, int element, void* destination, std::uint32_t count) const;
  std::uint32_t SetLegacyVertexElements(PrimRef h, int element, const void* source, std::uint32_t count);
  bool IsAnimatedLegacyMesh(PrimRef h) const;
  PrimRef GetExtraBlockA(PrimRef h) const;
  PrimRef GetExtraBlockB(PrimRef h) const;

  // --- Lights.
  PrimRef CreateLight(std::uint8_t kind);
  bool GetPointLight(PrimRef h, ZLightDescription& d) const;
  bool GetConeLight(PrimRef h, ZLightDescription& d) const;
  bool GetProjectorLight(PrimRef h, ZLightDescription& d) const;
  bool GetUnboundedLight(PrimRef h, ZLightDescription& d) const;
  void SetPointLight(PrimRef h, const ZLightDescription& d);
  void SetConeLight(PrimRef h, const ZLightDescription& d);
  void SetProjectorLight(PrimRef h, const ZLightDescription& d);
  void SetUnboundedLight(PrimRef h, const ZLightDescription& d);
  static void WritePointLight(ZPrimView& light, const ZLightDescription& d);
  static void WriteConeLight(ZPrimView& light, const ZLightDescription& d);
  static void WriteProjectorLight(ZPrimView& light, const ZLightDescription& d);
  static void WriteUnboundedLight(ZPrimView& light, const ZLightDescription& d);
  static void ReadLightCommon(ZLightDescription& d, const ZPrimView& light);
  static void ReadPointLight(ZLightDescription& d, const ZPrimView& light);
  static void ReadConeLight(ZLightDescription& d, const ZPrimView& light);
  static void ReadProjectorLight(ZLightDescription& d, const ZPrimView& light);
  static void ReadUnboundedLight(ZLightDescription& d, const ZPrimView& light);
  static bool GetLightBounds(const ZPrimView& light, float centre[3], float half[3]);
  static std::uint32_t PackFloatColour(float red, float green, float blue, float alpha);
  static void UnpackFloatColour(float rgba[4], std::uint32_t colour);

  // --- Bounds (centre and half sizes); false for none.
  bool GetBounds(PrimRef h, float centre[3], float half[3], bool includeLights) const;
  // GetBounds of the box turned by `rotation` (centre turned, half sizes of the turned box).
  bool GetTransformedBounds(PrimRef h, float centre[3], float half[3], const ZMat3& rotation, bool includeLights) const;

  // --- Bones.
  std::uint32_t GetBoneCount(PrimRef h) const;
  // The bone record of a model that has one (a view of it; empty for none).
  ZPrimView GetBoneRecord(PrimRef h) const;
  // Bone arrays by the record's order (0 definitions ... 6 array C); empty for none.
  ZPrimView GetBoneArray(PrimRef h, int array) const;
  // Adds a model with the skeleton's bone record (none for a null skeleton) to the bottom of the
  // dynamic area, its bone record counting all bones at `detailLevels` levels of detail (1 to
  // 8): how tests, benchmarks and tools give objects a skinned prim without a scene file. A
  // control without prim data gets an empty scene's first. Returns the model's handle (0 when
  // the dynamic area is full).
  PrimRef AddSkinnedModel(const ZSkeletonPrim* skeleton, int detailLevels = 1);

  // --- Sprites.
  PrimRef CreateSpritePrim(std::uint16_t textureId, std::uint32_t flags, std::uint32_t kind, bool toBottom);

  // --- Checking a prim before a scene object takes it.
  bool CheckPrim(std::uint32_t prim, std::string& error) override;

  // --- ZPrimControlBase: the scene's prim queries.
  bool GetLightBlock(std::uint32_t prim, std::uint32_t* words, int count) override;
  bool SetLightBlock(std::uint32_t prim, const std::uint32_t* words, int count) override;
  bool IsSharedStaticPrim(std::uint32_t prim) const override;
  std::uint32_t MakePrimUnique(std::uint32_t prim) override;
  bool GetPrimDataWord(std::uint32_t prim, int index, std::uint32_t& value) override;
  // The prim's whole block.
  std::uint8_t* GetPrimData(std::uint32_t prim, std::uint32_t& size) override;
  bool SetPrimDataWord(std::uint32_t prim, int index, std::uint32_t value) override;
  const ZSplineKnot* GetSplineKnots(std::uint32_t prim, int& count) override;
  bool GetPrimBounds(std::uint32_t prim, ZVec3& center, ZVec3& halfSize) override;
  int GetPrimType(std::uint32_t prim) override;
  bool DescribePrim(std::uint32_t prim, ZPrimHeaderView& out) override;
  std::unique_ptr<ZPrimTriangleAccess> CreatePrimAccess(std::uint32_t prim) override;
  // The collision fields of prim types 0, 6, 7 and 8 (ZPrimData.h); array counts are cut to the
  // blocks that hold them. Other types are described with their type and next prim only.
  bool DescribeCollisionPrim(std::uint32_t prim, ZCollisionPrim& out) override;
  // The material source's answer; 1 without one.
  std::int32_t GetMaterialSurface(std::uint16_t materialId) override;
  const ZRenderBoneResources* GetBoneResources(std::uint32_t prim) const override;
  // The levels of detail a model's bone record counts bones at (1 at least).
  int GetDetailLevelCount(std::uint32_t prim) override;
  int GetBoneLodCount(std::uint32_t prim, std::uint8_t levelMask) const override;
  std::uint32_t CreateLightPrim(int kind) override { return kind >= 0 && kind <= 2 ? CreateLight(std::uint8_t(kind)) : 0; }

  // The skinned entry's resource ids (every table of a skeleton under one id).
  static ZRenderEntryBones::Ids EntryIds();

 protected:
  const ZSkeletonPrim* ResolveBoneData(std::uint32_t prim) override;

 private:
  struct Cached {
    std::vector<std::uint32_t> subPrims;
    std::vector<float> planes;
    std::vector<ZSplineKnot> knots;
    std::unique_ptr<ZSkeletonPrim> skeleton;
    std::unique_ptr<ZRenderBoneResources> resources;
    bool skeletonRead = false;
  };
  Cached& Cache(PrimRef h) const;
  void BuildSkeleton(PrimRef h, Cached& c) const;
  void ReleaseModelData(PrimRef model);
  // Raises the use count of the material of every mesh of every model among handles 1 .. n-1.
  void CountMaterialUses(std::uint32_t handleCount);
  void ReadResources();
  void Note(const std::string& text) const;
  bool CheckOne(PrimRef h, int depth, std::vector<bool>& seen, std::string& error) const;

  ZPrimDataBlock m_Data;
  IPrimMaterialSource* m_pMaterials = nullptr;
  IPrimRenderEntries* m_pEntries = nullptr;
  mutable std::unordered_map<PrimRef, Cached> m_Cache;
  std::vector<std::pair<std::uint32_t, ZPrimView>> m_Resources;
  mutable std::vector<std::string> m_Messages;
};

}  // namespace vq
