// ZPostFilterBoxEvent ("ZGEOM_PostFilterBox"): box volumes that fade a parameter set in while a
// reference point is inside them.
//
// The level's box table is the resource the define "PostFilterBoxes" names: 72-byte records
// {camera, reference, box geom (geom references), half size, core half size, band width (3
// floats each), set id, a pointer slot (unused), priority, last-record flag, active, outside
// (bytes), last point (3 floats)}, ending at the first record whose last-record flag is set.
// The records are decoded once into the shared ZPostFilterBoxTable, which holds what the
// events change (active, outside, last point, the resolved set) and lives while box events
// that use it do; a table without a last record ends with the resource's last whole record
// (logged).
//
// Each box event owns the record of its box index (filled from its own geom at init: half
// size from the geom, core = half size - band, box geom = the owner, camera and reference from
// the level's "DefaultPostFilterCamera" and "DefaultPostFilterReference") and four slots, each
// with an entry. Every frame (under the gate) a slot's box runs the fade step with the
// reference's origin in the box geom's frame (per axis absolute; while a cut sequence runs the
// reference is "DefaultPostFilterCutSeqReference", else the camera); a slot whose geoms are
// gone, or whose fade has run out outside the box, is freed. Free slots take inactive boxes
// whose point lies inside them, in table order. A box is active in one slot of one event.
//
// Fade step: nothing while the point moved less than sqrt(1/8192); else with d = max(0, p -
// core) and c = d / band (d where the band is 0), h = (1 - c.z)(1 - c.y)(1 - c.x) in 0..1 and
// the weight moves towards h by at most -0.1 / +0.11; the entry takes it as weight and all
// channel weights, the box's priority, and is sent to the box's camera.
//
// Scene values, in order: "m_rCamera", "m_rReference" (both replaced by the level's defines),
// "m_vVector", "m_Name", "m_Priority", "m_Flags" (eight bytes as ints), "m_iBoxIndex" (-1: no
// box; the event stops). Only the box index is used here. Saved games keep per record of the
// table "m_rGeom", "m_vSize", "m_vInnerSize", "m_vOuterSize".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/eventsbase/postfilter/ZPostFilterSource.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

constexpr std::size_t kPostFilterBoxBytes = 72;

struct ZPostFilterBox {
  ZGEOMREF camera = 0;
  ZGEOMREF reference = 0;
  ZGEOMREF m_rGeom = 0;
  ZVec3 m_vSize{};
  ZVec3 m_vInnerSize{};
  ZVec3 m_vOuterSize{};
  std::int32_t setId = 0;
  const ZPostFilterParameterSet* set = nullptr;  // resolved by ResolveBoxes
  EPriority priority = EPriority::SCENE;
  bool active = false;
  bool outside = false;
  ZVec3 lastPoint{};
};

// The level's boxes (one table shared by every box event).
class ZPostFilterBoxTable {
 public:
  // Decodes the table from resource bytes (kept when the same bytes are loaded again); false,
  // logged, for a resource without one whole record.
  bool Load(const std::uint8_t* data, std::size_t size);
  void Clear();
  bool IsLoaded() const { return !m_Boxes.empty(); }
  std::vector<ZPostFilterBox>& Boxes() { return m_Boxes; }

 private:
  const std::uint8_t* m_pSource = nullptr;
  std::size_t m_nSourceSize = 0;
  std::vector<ZPostFilterBox> m_Boxes;
};

ZPostFilterBoxTable& GetPostFilterBoxTable();

class ZPostFilterBoxEvent final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  static constexpr int kSlots = 4;

  ZPostFilterBoxEvent() = default;
  // The last box event of the table to go clears it, so the next scene decodes its own.
  ~ZPostFilterBoxEvent() override;
  void OnInit() override;
  void OnStart() override;
  void OnFrameUpdate() override;
  void OnStop() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  void Load(ISerializerStream* stream) override;
  void Save(ISerializerStream* stream) override;

  // Empty slots; every entry's channel weights 1.
  void ClearSlots();
  // Per box: camera and reference defaults, the set resolved (a set that does not resolve
  // keeps the box out, logged).
  void ResolveBoxes();
  // The box in slot i, -1 when empty.
  int GetSlotBox(int i) const { return m_Slots[std::size_t(i)]; }
  const ZPostFilterSource& GetEntry(int i) const { return m_Entries[std::size_t(i)]; }

  std::int32_t m_iBoxIndex = -1;
  ZGEOMREF m_rCamera = 0;
  ZGEOMREF m_rReference = 0;
  ZVec3 m_vVector{};
  std::string m_Name;
  EPriority m_Priority = EPriority::SCENE;
  std::array<std::uint8_t, 8> m_Flags{};

 private:
  // True while the slot keeps its box.
  bool FadeStep(int slot, const ZVec3& point);
  // The reference's origin in the box geom's frame, per axis absolute; false when a geom of
  // the box does not resolve.
  bool BoxPoint(const ZPostFilterBox& box, ZGEOMREF reference, ZVec3& out) const;

  std::array<int, kSlots> m_Slots{-1, -1, -1, -1};
  std::array<ZPostFilterSource, kSlots> m_Entries;
  ZGEOMREF m_rCutSeqReference = 0;
  ZGEOMREF m_rCameraDefine = 0;
  ZGEOMREF m_rReferenceDefine = 0;
  bool m_bHasTable = false;
};

void LinkPostFilterBoxEvent();

}  // namespace vq
