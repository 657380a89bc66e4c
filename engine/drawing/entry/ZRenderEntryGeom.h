// ZRenderEntryGeom: the entry of a geom whose prim is a model. Items are made per mesh of the
// model for the levels of detail a pass asks for, filtered by the variant selector and the
// meshes' hidden flag; a geom with decals adds its decal prims as dynamic items. The geom's
// record may ask for a fixed level mask, per-item queries, foreground drawing and culling
// planes. The base of the camera, light, deformer, room and skinned entries.
#pragma once

#include "engine/drawing/entry/ZRenderEntry.h"

namespace vq {

// Geom-record flag bits the entries read and write.
namespace entryrecord {
constexpr std::uint32_t kHasRenderEntry = 0x1000u;
constexpr std::uint32_t kRenderable = 0x10000u;      // keeps item flag bit 2
constexpr std::uint32_t kItemFlag3 = 0x20000u;       // keeps item flag bit 3
constexpr std::uint32_t kHasDecals = 0x400000u;
constexpr std::uint32_t kLightingChanged = 0x1000000u;
constexpr std::uint32_t kLightSwitched = 0x2000000u;
constexpr std::uint32_t kMovesEveryFrame = 0x20000000u;
constexpr std::uint32_t kSkippedInRooms = 0x202C00u;  // hidden, disabled, excluded, no shadow
}  // namespace entryrecord

// Geom messages about render entries.
constexpr std::uint16_t kGeomMessageEntryRemoved = 2053;
constexpr std::uint16_t kGeomMessageEntryMade = 2054;

class ZRenderEntryGeom : public ZRenderEntry {
 public:
  static constexpr int kMaxDecalPrims = 128;

  explicit ZRenderEntryGeom(const ZRenderEntryRequest& request);
  // Clears the record's has-entry flag and tells a geom that asks for render notifications.
  ~ZRenderEntryGeom() override;

  void PrepareItems(ZLodRequest& request) override;
  void Update() override;
  void RebuildItems() override;
  void FillDrawCall(ZEntryDrawCall& call, const ZLodRequest& request) const override;
  int GetKind() const override { return kRenderEntryGeom; }
  ZBaseGeom* GetBaseGeom() const override { return m_pRecord; }
  PrimRef GetPrim() const override { return m_lPrim; }
  const std::uint8_t* GetCullPlanes() const override;
  void ComputeLod(ZLodRequest& request) const override;

  // The record of the entry this one was derived from (a dependent), or null.
  ZBaseGeom* GetOwnerRecord() const { return m_pOwner; }
  void SetOwnerRecord(ZBaseGeom* owner) { m_pOwner = owner; }
  // Detaches the entry from its record (the draw object removed the geom's entry).
  void DetachRecord() { m_pRecord = nullptr; }
  // The record's prim changed: every item is released and the levels start again, so the
  // next pass builds the items from the new prim. False without a record.
  bool RefreshFromRecord();
  // The fixed level mask (-1 = none).
  std::int32_t GetFixedLevelMask() const { return m_lUserValue; }

 protected:
  // Takes the record's prim, flags and render answers (and marks the record as having an entry).
  void TakeRecord(ZBaseGeom* record);
  // Computes the level mask from `table` for the distance to the view.
  void ComputeDistanceLod(ZLodRequest& request, const std::uint8_t* table, bool noLod) const;

  ZBaseGeom* m_pRecord = nullptr;
  PrimRef m_lPrim = 0;
  PrimRef m_lCullPlanes = 0;  // two planes of four floats
  ZBaseGeom* m_pOwner = nullptr;
};

}  // namespace vq
