// ZRenderDrawD3D: the draw object of the Direct3D renderers, one per process (the shared device
// resources own it). Its views are ZRenderViewD3D.
//
// A frame: PrepareFrame makes sure every camera of every view has its render entry; DrawFrame
// empties the frame's command list, lets every active camera of every view of the renderer
// record its passes into it (views in drawing order, cameras in the view's order), updates the
// entries, the light links, the custom draws and the skinned entries, then executes the list
// once, in recording order, and purges what the frame did not collect.
//
// Capacities scene content can reach are kept: views past 32 and cameras past 16 in a frame,
// draw items past 4,096 in a sort and commands past the list's buffer are left out with a
// message (the frame shows what fits).
//
// Also here: the light-receiver pairs of the dynamic shadows, the draw-list helpers the passes
// record with, the screen rectangle of points, the light projection of shadow maps and the
// lighting of one geom entry reduced to three directional lights and an ambient term.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZRenderCommandInterpreter.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"
#include "engine/drawing/draw/ZDrawItemSort.h"
#include "engine/drawing/draw/ZRenderDraw.h"
#include "engine/drawing/entry/ZRenderEntry.h"
#include "engine/system/modules/ZInstanceBatch.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZCAMERA;
class ZMaterialDrawContext;
class ZRenderObjectInstance;
class ZRenderWintelD3D;
class ZMaterialObjectReaderD3D;
class ZPrimControlWintel;
class ZViewSpace;
struct ZRenderItem;

// The lighting of one entry for the shaders (28 floats): three directional lights of
// {direction x, y, z, spare, colour r, g, b, mean of r, g, b}, then the ambient colour and
// the ambient intensity. An unused light reads {0, 1, 0, 0, 0, 0, 0, 0}.
struct ZEntryLightRecord {
  float lights[3][8];
  float ambient[3];
  float ambientIntensity;
};
static_assert(sizeof(ZEntryLightRecord) == 28 * 4);

// The reduction of an entry's lights: up to three directional lights kept (a fourth merges the
// weakest into its best-aligned partner), written with the ambient term, and at low shader
// quality merged further into one light.
class ZEntryLightSet {
 public:
  struct Light {
    ZVec3 direction;
    ZVec3 colour;
    float intensity;  // r + g + b
  };
  // Appends the light; with four held, the weakest merges into the light other than it whose
  // direction is most aligned with its own (light 0 when none points its way).
  void Add(const ZVec3& direction, const ZVec3& colour);
  // The record for the shaders: the held lights, unused slots {0, 1, 0, 0, 0, 0, 0, 0}, the
  // ambient colour and min(1, (sum of `accumulated`) × 2/3); at `quality` 1 or less the three
  // slots merged into slot 0. The fourth word of a used slot is left as `out` had it.
  void Write(ZEntryLightRecord& out, const ZVec3& ambient, const ZVec3& accumulated, std::uint32_t quality) const;
  int GetCount() const { return m_nCount; }
  const Light& GetLight(int i) const { return m_Lights[i]; }

 private:
  Light m_Lights[4] = {};
  int m_nCount = 0;
};

class ZRenderDrawD3D final : public ZRenderDraw {
 public:
  static constexpr int kMaxPairs = 16;
  static constexpr int kMaxFrameViews = 32;
  static constexpr int kMaxCameraRecords = 16;
  static constexpr int kMaxSortedItems = 4096;

  ZRenderDrawD3D();
  ~ZRenderDrawD3D() override;

  IView* CreateViewObject(ZRender* render, int index, int key) override;
  void PrepareFrame() override;
  // `render` must be a ZRenderWintelD3D; anything else draws nothing.
  void DrawFrame(ZRender* render) override;
  // `argument` is a ZEntryLightRecord; nothing is written for a record flagged 0x200000.
  void GatherEntryLights(ZRenderEntry* entry, void* argument) override;
  // The characters the frame's passes collected (the skinned entries of `lists`) take the
  // environment they were collected with, and their lights are gathered again into their
  // skinned entries' bone sources, which their draws read.
  void RelightCollectedCharacters(const ZRenderEntryLists& lists);

  // --- light-receiver pairs: lights that get a shadow map for a receiver this frame. At most
  // 16; a pair past them is not recorded. Emptied at the start of every DrawFrame.
  void AddLightReceiverPair(std::uint32_t lightKey, std::uint32_t receiverKey);
  bool HasLightReceiverPair(std::uint32_t lightKey, std::uint32_t receiverKey) const;
  int GetLightReceiverPairCount() const { return m_nPairs; }

  // --- instance batches (render kind kRenderKindInstances, ZInstanceBatch.h) that the frame's
  // custom draws queued: the keyed entry of the batch's mesh draws its meshes once per record,
  // placed by the record and skinned with its palette. At most kMaxInstanceBatches a frame (a
  // batch past them is refused); emptied at the start of every DrawFrame.
  static constexpr int kMaxInstanceBatches = 512;
  bool AddInstanceBatch(const ZRenderEntry* entry, const ZInstanceBatch* batch);
  const ZInstanceBatch* FindInstanceBatch(const ZRenderEntry* entry) const;
  // The skinning matrices (12 floats a matrix, ZRenderEntryBones' layout) of an instance
  // palette, converted once a frame; null for a null palette (the bind pose).
  const float* SkinningPalette(const ZMatPos* palette);
  // One matrix of a palette in the skinning layout: rows x, y, z, each with its translation.
  static void ToSkinningMatrix(float out[12], const ZMatPos& m);

  // The frame's command list: the passes record into it during DrawFrame.
  ZRenderCommandList& GetCommandList() { return m_Commands; }
  // What the last DrawFrame's execution did.
  const ZRenderExecution& GetLastExecution() const { return m_LastExecution; }

  // How an object is prepared from its entry while the frame's list runs: a skinned
  // character's draws take its entry's transform and its skinning matrices as the bone
  // palette; every other object draws with its entry's transform (the identity without an
  // entry) and no palette.
  static void PrepareObjectFromEntry(const ZRenderObjectInstance& object, ZMaterialDrawContext& context);

  // --- draw-list helpers
  // One DrawList for the layer (no view) with every item whose material layers have the
  // layer, whose view layers share a bit with `viewLayers` and whose blend class shares one
  // with `blend`; the number of items written (0 also when the list refused the command).
  static int WriteLayerDrawList(ZRenderCommandList& list, ZRenderItem* const* items, int count, int layer,
                                std::uint8_t viewLayers, std::uint8_t blend);
  // One DrawList for the view and layer: each entry picks its level of detail for `sortData`
  // (camera position, scale, query bytes) and prepares its items; the matching ones are
  // appended and sorted in draw-item order. The number of items written.
  int WriteEntryDrawList(ZRenderCommandList& list, IView* view, ZRenderEntry* const* entries, int count,
                         const ZLodRequest& sortData, int layer, std::uint8_t viewLayers, std::uint8_t blend);
  // Every entry's draw items (CollectItems with `sortData`) after those already in `out`,
  // `already` of them, at most kMaxSortedItems in all (the rest left out with a message),
  // then all of them sorted by sort key, equal keys in the order their instances were made
  // (their serial), and put nearest first where their order does not matter (OrderNearestFirst
  // from the sort data's view position). The total.
  int BuildSortedDrawItems(ZRenderItem** out, int already, ZRenderEntry* const* entries, int count,
                           const ZLodRequest& sortData);
  // Items in draw-item order put nearest `eye` first (by their entries' positions) wherever
  // the order cannot change the picture: within each run of neighbours that are opaque (blend
  // class 1), no decal, of a sub-class that does not blend, and share the sort group, the
  // material's sort key, class and sub-class (so that a sub-class still draws as one group).
  // Every other item keeps its place and no item crosses it; at equal distances the instance
  // made first goes first, so that the order is the same in every run.
  void OrderNearestFirst(ZRenderItem** items, int count, const ZVec3& eye);
  // The pixel rectangle {left, right, bottom, top} (bottom and top counted as the scissor
  // counts them: renderer height minus the row) that camera-space points cover in the view;
  // points behind the camera take the viewport's corner by their signs, points that are not
  // finite are left out. False when the rectangle is empty in x or y (or no point counts).
  static bool ComputeScreenRect(float out[4], const ZVec3* points, int count, const ZCAMERA& camera,
                                const IView& view, const ZRenderWintelD3D& renderer);
  // The shadow-map projection of a light prim (its header): near 5, field of view, aspect
  // and far distance by light kind; `farDistance` for kinds without a range.
  static void BuildLightProjection(d3d9::Matrix& out, const std::uint8_t* lightPrim, float farDistance);

 private:
  struct Pair {
    std::uint32_t light;
    std::uint32_t receiver;
  };

  Pair m_Pairs[kMaxPairs] = {};
  int m_nPairs = 0;
  struct InstanceBatch {
    const ZRenderEntry* entry;
    const ZInstanceBatch* batch;
  };
  struct SkinnedPalette {
    const ZMatPos* source;
    float matrices[kInstancePaletteMatrices * 12];
  };
  // Kept between frames so that a frame allocates nothing after the first.
  std::vector<InstanceBatch> m_InstanceBatches;
  std::vector<SkinnedPalette> m_SkinnedPalettes;
  // One run of OrderNearestFirst keyed by distance; grows to the longest run seen.
  struct NearestKeyed {
    float distance;  // squared; what is not finite counts as farthest
    std::uint32_t serial;
    int index;
    ZRenderItem* item;
  };
  std::vector<NearestKeyed> m_NearestRun;
  ZRenderCommandList m_Commands;
  ZRenderCommandInterpreter m_Interpreter;
  ZRenderExecution m_LastExecution;
  ZDrawItemSorter m_Sorter;
  // Kept between frames so that a frame allocates nothing after the first.
  std::unique_ptr<ZKeyedEntryHash> m_pFrameHash;
  // What the engine constants read of entries and owner geoms, over the module's prims.
  std::unique_ptr<ZMaterialObjectReaderD3D> m_pObjectReader;
  const ZPrimControlWintel* m_pReaderPrims = nullptr;
  StaticShadowFinder m_ReaderFinder = nullptr;  // the block finder the object reader was made with
  std::unique_ptr<ZViewSpace> m_pViewSpace;
};

}  // namespace vq
