// ZItemTemplate, the static half of an item. A template is a group placed once, disabled, in
// the level: it holds the item's visual parts, position boxes ("PosBox_Hand", "PosBox_Center",
// "PosBox_Camera") and state geoms, and carries the item's static properties. Items are made
// from it (CreateItem) and refer back to it.
//
// The state table maps ITEMSTATE bits to state geoms (children carrying an "ItemState*"
// event): a key can have several geoms and a geom several keys. Entries whose geom died are
// dropped by the queries that meet them; that is never an error.
//
// A plain template that is enabled in the level deletes itself at init stage 0; the derived
// templates keep themselves.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/geomsextend/items/ZItemEnums.h"
#include "engine/serializerlib/RTPProperties.h"
#include "engine/zstdlib/containers/ZRefTab.h"

namespace vq {

class ZItem;

// The tag callers pass to CreateItem ("ITEM"); creation ignores it.
constexpr std::uint32_t kItemCreateTag = 0x4954454D;

class ZItemTemplate : public ZGROUP, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZItemTemplate)

 public:
  static constexpr std::int32_t kClassConstant = 0x1007D3;

  ZItemTemplate();
  ~ZItemTemplate() override;

  // Carry kind, size, seeable, the state table (saved games), material, impact events.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void OnInitStage0() override;
  // From a template of the same class: carry kind, size, material and impact flag.
  void CopyFrom(ZGEOM* other) override;
  // Scene values: "m_CarryKind" and "m_ItemSize" (value names), "m_bSeeable",
  // "m_lPhysicsMaterial", "m_bImpactEvents".
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  // "hands=... size=... seeable=... states=N" (the state table's entries).
  void DescribeSelf(std::string& out) const override;

  // A new item of GetTemplateKind's class under `parent`, named like the template, given the
  // template, initialised to the scene's stage, made seeable (the override's value, else the
  // template's default) and reported to the game data. `tag` is ignored. Null (logged) when
  // the item pool serves ZItem::kMaxItems items already.
  virtual ZItem* CreateItem(ZGROUP* parent, std::uint32_t tag, bool overrideSeeable, bool seeable);
  ZItem* CreateItemThunk(ZGROUP* parent, std::uint32_t tag, bool overrideSeeable, bool seeable) {
    return ZItemTemplate::CreateItem(parent, tag, overrideSeeable, seeable);
  }
  // The class id of the item class this template instantiates.
  virtual std::int32_t GetTemplateKind() const;

  // --- State table
  // One entry (key 1 << i, the geom's reference) for every set bit i of `mask`, lowest first.
  virtual void SetStateGeomForMask(ZGEOM* stateGeom, std::uint32_t mask);
  // Asks the state events of the entries keyed by the data's "lState" for their animation
  // (MSG_ITEMGETANIMNAME with the same data, a ZItemStateMessage payload handle).
  virtual void RequestStateAnimations(std::uint32_t data);
  // Asked before an item applies a state change; the base accepts every message.
  virtual bool AcceptStateMessage(std::uint32_t data);
  // MSG_ITEMSETSTATE with the item's reference to the geom's "ItemState*" event; the event's
  // answer, 0 when the geom has no such event.
  virtual int ApplyStateGeom(ZItem* item, ZGEOM* stateGeom);
  // A new table (32 a block, no extra word) of the state keys present, each once, in table
  // order; the caller owns it.
  virtual std::unique_ptr<REFTAB> ListAvailableStates();
  virtual REFTAB* GetStateTable() { return m_pStateTable.get(); }
  // Whether an entry has `key` and, with a name, a living geom of that name (case-blind).
  virtual bool HasState(std::uint32_t key, const char* name = nullptr);
  // Adds the reference of every living entry geom with `key` (matching `pattern` when given).
  virtual void CollectStateGeoms(REFTAB& list, std::uint32_t key, const char* pattern = nullptr);
  // Adds every living entry geom whose "ItemState*" event is an attach box.
  virtual void CollectAttachBoxStateGeoms(REFTAB& list);

  // --- Properties
  virtual ITEMHANDS GetCarryKind() const { return m_CarryKind; }
  virtual void SetCarryKind(ITEMHANDS kind) { m_CarryKind = kind; }
  virtual ITEMSIZE GetItemSize() const { return m_ItemSize; }
  // The child "PosBox_Hand" / "PosBox_Center", else the template; "PosBox_Camera", else null.
  virtual ZGEOM* GetHandPosBox();
  virtual ZGEOM* GetCenterPosBox();
  virtual ZGEOM* GetCameraPosBox();
  virtual std::int32_t GetPhysicsMaterial() const { return m_lPhysicsMaterial; }
  bool GetDefaultSeeable() const { return m_bSeeable; }
  bool GetImpactEvents() const { return m_bImpactEvents; }
  // The no-stow value of the item data: non-zero when an item of the template may not go into
  // an inventory (it is laid down instead). Set by the game's item data; 0 here.
  std::int32_t GetTemplateRef() const { return m_lNoStow; }

  // Whether the geom is a template of any of the four kinds.
  static bool IsKindOfItemTemplate(const ZGEOM* geom);

  ITEMHANDS m_CarryKind = IH_NONE;
  ITEMSIZE m_ItemSize = ITEMSIZE_SMALL;
  bool m_bSeeable = false;
  std::int32_t m_lPhysicsMaterial = 0;
  bool m_bImpactEvents = true;
  std::int32_t m_lNoStow = 0;

 protected:
  // The living geom of a state entry, or null when it died (the caller erases the entry).
  static ZGEOM* StateEntryGeom(const RefWord* element);

  std::unique_ptr<REFTAB> m_pStateTable;  // key, extra word: ZGEOMREF of the state geom
};

}  // namespace vq
