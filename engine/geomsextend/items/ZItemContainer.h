// ZItemContainer, an item that holds other items (a case, a tray, a bag). Its template
// (ZItemTemplateContainer) says which item templates fit, how many, and whether the container
// is closed; the template's "Pos_Place" children mark where the contents of an open container
// sit.
//
// Rules:
// - A contained item has the container as holder and as parent group, so it follows the
//   container wherever it is carried; it is neither seen by the vision system nor offered for
//   pickup. In a closed container it is hidden (IS_HIDE) and shown again when it comes out.
// - Capacity: the template's (-1 never full, 0 always full). An open container's capacity is
//   the number of its template's "Pos_Place" children.
// - Each contained item takes the first free place slot (one per "Pos_Place" child, in child
//   order): its local transform becomes that box's. Without a free slot it sits at the
//   container's origin with the identity world rotation.
// - An item that is not set up yet (no attach box) waits in the pending list and is inserted
//   at the container's next frame, with the force it was asked with.
// - Insertions are refused, with nothing changed, for the container itself, an item already
//   contained, an item the template does not accept (unless forced) and a full container
//   (forced or not).
// - A container carried in a character's hand is taken out of the hand for the insertion and
//   given back to the same hand.
// - Saved games: the place action and the contents. The place slots are not saved: a restored
//   container gives each slot back to the content item that stands on its box.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geomsextend/items/ZItem.h"

namespace vq {

class ZItemTemplateContainer;

class ZItemContainer : public ZItem {
  VQ_GEOM_CLASS(ZItemContainer)

 public:
  static constexpr std::int32_t kClassConstant = 0x1007DA;
  // Priority of the place and retrieve actions.
  static constexpr int kContainerActionPriority = 150;
  // How near (units) a restored item must stand to a place box to hold its slot again.
  static constexpr float kPlaceMatchDistance = 0.01f;

  ZItemContainer();
  ~ZItemContainer() override;

  // The item's, then the place action (saved games) and the contents (both).
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool AcceptsTemplate(const ZGEOM* templ) const override;
  // The item's stage, then one free place slot per "Pos_Place" child of the template.
  void OnInitStage1() override;
  // The container's actions, the item's stage, then an empty contents list when none came.
  // A restored container gives each slot back to the content item that stands on its box.
  void OnInitStage3() override;
  // The item's update, then every pending insertion is tried again.
  void OnFrameUpdate() override;
  // MSG_REMOVEITEMFROMINVENTORY with an item reference takes that item out; else the item's.
  int OnMessage(std::uint32_t message, std::uint32_t data) override;
  // The item's copy; from a container also the place action's settings and its contents
  // appended to these.
  void CopyFrom(ZGEOM* other) override;
  // The item's set-up, then the contents the level lists are put in: templates are made into
  // items under the scene root first; entries that are neither are dropped. Not forced.
  void UpdateStates() override;
  // Scene values: the item's, and "m_Contents" (items or item templates).
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  // The item's description, then " contents=N slots=USED/ALL".
  void DescribeSelf(std::string& out) const override;

  // --- Its own operations
  // The place (kind 7, "PlaceItem") and retrieve (kind 26, "RetrieveItem") actions, made once.
  virtual void SetupContainerActions();
  // Puts the item in (see the file comment); a refusal leaves everything as it was and is
  // logged when it comes from bad data (an item already inside, a reference that is no item).
  virtual void Insert(ZGEOMREF item, bool force);
  // Takes a contained item out: free in the container's room, at the world transform it had
  // inside, shown when the container is closed. An item that is not inside is logged and left.
  virtual void Remove(ZGEOMREF item);
  virtual REFTAB* GetContents();
  // False for the container itself; else whether the template accepts the item.
  virtual bool CanInsert(const ZItem* item) const;

  bool IsFull() const;
  bool IsClosed() const;
  // The template's capacity as a signed count: -1 unlimited.
  std::int32_t GetCapacity() const;
  ZItemTemplateContainer* GetContainerTemplate() const;
  bool Contains(ZGEOMREF item) const { return m_pContents && m_pContents->Contains(RefWord(item)); }
  // Place slots: the "Pos_Place" box and the item on it (0 = free).
  int GetPlaceSlotCount() const { return m_PlaceSlots.GetCount(); }
  ZGEOMREF GetPlaceSlotBox(int slot) const;
  ZGEOMREF GetPlaceSlotItem(int slot) const;
  int GetPendingCount() const { return m_Pending.GetCount(); }
  ZEVENTREF GetPlaceAction() const { return m_rPlaceAction; }

  // Properties (declaration order = saved order).
  ZEVENTREF m_rPlaceAction = 0;
  std::unique_ptr<REFTAB> m_pContents;  // item ZGEOMREFs (level data: templates too)

 protected:
  void FillPlaceSlots();
  void ReclaimPlaceSlots();
  // The first free slot takes the item; its box's local transform, or -1 when no slot is free
  // or the slot's box is gone.
  int AssignPlaceSlot(ZGEOMREF item);
  void ReleasePlaceSlot(ZGEOMREF item);
  void AddPending(ZGEOMREF item, bool force);

  // Items waiting for their set-up; the extra word is the force flag.
  mutable REFTAB m_Pending{8, 1};
  // Element: the "Pos_Place" box; extra word: the item placed on it, 0 = free.
  mutable REFTAB m_PlaceSlots{8, 1};
};

}  // namespace vq
