// ZPrimControlStandIn: the headless prim control that stands in for the renderer's prim manager.
// It serves the skinned prims a scene package declares in its "prm" file, each with its
// skeleton (bone data the animation code reads), and prims that tests and tools add directly:
// plane sets, lights, triangle meshes (read through a mesh access) and sub-prim lists.
// Handles are 1-based indices into the control's table; 0 is none.
//
// Stand-in "prm" file, little-endian: u32 'PRMS' (0x534D5250), u32 entry count, then per entry
// u32 type, u32 byte size and that many bytes. A type-7 entry is a prim whose bytes are a
// skeleton block (ZSkeletonPrim.h). A prim whose skeleton block is damaged keeps its handle but
// no bone data: objects drawn with it stay unanimated, the load logs which prim and why, and
// goes on.
// A spline prim (type kPrimTypeSpline) holds the knots of a shape (ZSHAPE): u32 knot count,
// then per knot nine f32: position, first and second control point of the segment that starts
// there (ZSplineKnot). A spline block whose size does not match its count, that has no knot,
// or that holds a value that is not a finite number keeps its handle but no knots: its shapes
// have no curves, and the load says which prim and why. A spline prim's bounds are the box of
// the points its segments are made of (a Bezier segment lies inside the box of its four
// points).
// An entry of type 'RSRC' (0x43525352) is no prim and takes no handle: it is one of the
// renderer's data resources, u32 resource id then the resource's bytes, handed to the resource
// sink (SetResourceSink); an entry too short for its id, with id 0 or with an id given before
// is refused with a message and the load goes on. A file whose own head or entry sizes do not
// fit is read up to the damage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawing/standin/ZRenderBoneResources.h"
#include "engine/drawing/standin/ZRenderEntryBones.h"
#include "engine/drawing/standin/ZRenderResourcesStandIn.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/system/modules/ZPrimControlBase.h"
#include "engine/zstdlib/math/ZSplineKnot.h"

namespace vq {

class ZPrimControlStandIn final : public ZPrimControlBase {
 public:
  static constexpr std::uint32_t kFileMagic = 0x534D5250u;  // "PRMS"
  // The type word of a spline prim (the renderer's prim table has none of its own).
  static constexpr int kPrimTypeSpline = 9;

  static constexpr std::uint32_t kResourceEntry = 0x43525352u;  // "RSRC"

  // One prim of a "prm" file: its type word and its bytes.
  struct FilePrim {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> bytes;
  };
  // One of the renderer's data resources a "prm" file carries.
  struct Resource {
    std::uint32_t id = 0;
    std::vector<std::uint8_t> bytes;
  };
  // The file of a list of prims, handles 1 .. N in order, followed by the data resources.
  static std::vector<std::uint8_t> WritePrims(const std::vector<FilePrim>& prims,
                                              const std::vector<Resource>& resources = {});
  // The file of a list of skinned prims (their skeleton blocks), handles 1 .. N in order,
  // followed by the data resources.
  static std::vector<std::uint8_t> WritePrimFile(const std::vector<std::vector<std::uint8_t>>& skeletonBlocks,
                                                 const std::vector<Resource>& resources = {});
  // A spline prim's bytes, and their reading (false with `error` saying what is wrong).
  static std::vector<std::uint8_t> WriteSplineBlock(const std::vector<ZSplineKnot>& knots);
  static bool ReadSplineBlock(const std::uint8_t* data, std::size_t size, std::vector<ZSplineKnot>& knots,
                              std::string& error);

  // Where the file's resource entries go (borrowed; null drops them with a message).
  void SetResourceSink(ZRenderResourcesStandIn* sink) { m_pResources = sink; }

  // Drops every prim (and the sink's resources), then reads a "prm" file; `sceneName` names the scene in messages (empty:
  // the scene being loaded, which the load's own log line names).
  // Returns the bytes used. Messages go to the log and are kept in Messages().
  std::size_t LoadPrimitives(const std::uint8_t* data, std::size_t size, const std::string& sceneName);
  void Clear();
  const std::vector<std::string>& Messages() const { return m_Messages; }

  // Direct additions; each returns the new handle.
  std::uint32_t AddSkinned(std::unique_ptr<ZSkeletonPrim> skeleton);  // null: no bone data
  std::uint32_t AddSpline(const std::vector<ZSplineKnot>& knots);     // empty: no knots
  std::uint32_t AddPlaneSet(const std::vector<float>& planes);        // nx, ny, nz, d per plane
  std::uint32_t AddTriangles(const std::vector<ZVec3>& corners, std::uint8_t bone = 0);  // 3 per triangle
  std::uint32_t AddLight(std::uint8_t kind, float strength, float reachStart, float reachFactor,
                         const std::uint8_t colour[3]);
  void SetSubPrims(std::uint32_t prim, const std::vector<std::uint32_t>& subPrims);
  void SetNext(std::uint32_t prim, std::uint32_t next);
  void SetBoneIndex(std::uint32_t prim, std::uint8_t bone);
  // The detail levels a model prim reports (1 unless set).
  void SetDetailLevelCount(std::uint32_t prim, int count);
  int PrimCount() const { return int(m_Prims.size()); }

  // The bone resources a skinned render entry of this prim binds its controller to (every
  // table under id 1, see EntryIds); null without bone data.
  const ZRenderBoneResources* GetBoneResources(std::uint32_t prim) const override;
  static ZRenderEntryBones::Ids EntryIds();

  bool GetLightBlock(std::uint32_t prim, std::uint32_t* words, int count) override;
  bool SetLightBlock(std::uint32_t prim, const std::uint32_t* words, int count) override;
  bool IsSharedStaticPrim(std::uint32_t prim) const override;
  std::uint32_t MakePrimUnique(std::uint32_t prim) override;
  bool GetPrimDataWord(std::uint32_t prim, int index, std::uint32_t& value) override;
  bool SetPrimDataWord(std::uint32_t prim, int index, std::uint32_t value) override;
  const ZSplineKnot* GetSplineKnots(std::uint32_t prim, int& count) override;
  bool GetPrimBounds(std::uint32_t prim, ZVec3& center, ZVec3& halfSize) override;
  int GetPrimType(std::uint32_t prim) override;
  bool DescribePrim(std::uint32_t prim, ZPrimHeaderView& out) override;
  std::unique_ptr<ZPrimTriangleAccess> CreatePrimAccess(std::uint32_t prim) override;
  // A white point light of strength 1 (kind 1), or of the kind asked for.
  std::uint32_t CreateLightPrim(int kind) override;
  int GetDetailLevelCount(std::uint32_t prim) override;

 protected:
  const ZSkeletonPrim* ResolveBoneData(std::uint32_t prim) override;

 private:
  struct Prim {
    ZPrimHeaderView header;
    std::vector<std::uint32_t> subPrims;
    std::vector<float> planes;
    std::vector<ZVec3> triangles;
    std::vector<ZSplineKnot> knots;
    std::unique_ptr<ZSkeletonPrim> skeleton;
    std::unique_ptr<ZRenderBoneResources> resources;
    int detailLevels = 1;
  };
  Prim* Find(std::uint32_t prim);
  const Prim* Find(std::uint32_t prim) const;
  std::uint32_t Append(std::unique_ptr<Prim> prim);
  void Note(const std::string& text);

  std::vector<std::unique_ptr<Prim>> m_Prims;
  std::vector<std::string> m_Messages;
  ZRenderResourcesStandIn* m_pResources = nullptr;
};

}  // namespace vq
