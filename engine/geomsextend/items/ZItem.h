// ZItem, an item a character can carry: a small group geom made from its template
// (ZItemTemplate::CreateItem, or placed in the level) that refers back to it for everything
// static and carries only what differs between copies: its state, its holder, its attach box,
// the geometry its states made and whether the vision system may see it.
//
// Rules:
// - An item is in exactly one ITEMSTATE. A state change (SetState, MSG_ITEMSETSTATE) removes
//   the copies the previous state made (the state geom list) and asks the template's state
//   events of the new state to act; they schedule themselves (activation schedule) and copy
//   their geometry onto or near the item when due (ZItemState).
// - The per-item lists (state geoms, reusable parts, removal and activation schedules) take
//   their blocks from one fixed pool, ZItem::s_ItemMemoryAllocator, never the general heap.
//   Dead references in any list are dropped silently.
// - The item asks for per-frame updates only while a schedule holds entries or a moving
//   seeable item waits for its vision refresh.
// - A free seeable item is in the vision system; a held one is not. Free items carryable by
//   their template (carry kind not IH_NONE) offer a pickup action, held ones do not.
// - Saved games: the properties, then the four lists; the two schedules also keep the
//   remaining seconds of each entry, so a restored item acts when it would have.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/geomsextend/items/ZItemEnums.h"
#include "engine/system/memory/ZPoolAllocRefTab.h"

namespace vq {

class ZEventBase;
class ZItemTemplate;
class ZItemTemplateAmmo;
class ZPoolAllocator;
struct ZItemStateMessage;

// Action kinds an item looks for among its object actions.
constexpr int kItemActionPickup = 0;
constexpr int kItemActionPlace = 7;
constexpr int kItemActionRetrieve = 26;
constexpr int kItemActionSpare = 28;  // taken over as the pickup action when there is one

class ZItem : public ZGROUP, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZItem)

 public:
  static constexpr std::int32_t kClassConstant = 0x1007D1;
  // Vision index of an item the vision system does not hold.
  static constexpr std::int32_t kNoVisionIndex = 255;
  // Seconds between refreshes of a moving seeable item's vision entry.
  static constexpr float kSeeableRefreshSeconds = 0.5f;
  // Longest pickup text; a longer localised text is cut there.
  static constexpr std::size_t kMaxActionText = 255;

  ZItem();
  ~ZItem() override;

  // State (saved games), template and seeable (both), holder, attach box, vision index,
  // refresh time and moving flag (saved games).
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // The group's state, then the four lists (see the file comment).
  void Exchange(ISerializerStream* stream, bool writing) override;
  // The template's box (its child groups' boxes brought up to date) becomes the item's.
  void UpdateBounds() override;
  // Pickup action, per-frame updates, the render-notify bit of the event list.
  void OnInitStage1() override;
  // Without a template the item is disabled; else the state is applied (on the first run only:
  // a restored item has its copies) and the holder set.
  void OnInitStage3() override;
  // Refreshes a moving seeable item's vision entry every half second; drops the update request
  // when both schedules are empty and no refresh waits; runs due removals, then activations.
  void OnFrameUpdate() override;
  // MSG_ITEMSETSTATE (a ZItemStateMessage payload) and MSG_GETAVAILABLESTATES (a
  // ZItemStatesAnswer payload).
  int OnMessage(std::uint32_t message, std::uint32_t data) override;
  // From another item: its template and holder references.
  void CopyFrom(ZGEOM* other) override;

  // Scene values: "m_rTemplate" (geoms, the first), "m_bSeeable" (bool).
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  // "state=... template=NAME holder=NAME seeable=... copies=N pending=N".
  void DescribeSelf(std::string& out) const override;

  // --- States
  // Every pending activation now, whatever its time; then the attach box: the template's
  // child matching "Ground*", else its "PosBox_Hand" when the item has none yet.
  virtual void UpdateStates();
  virtual ITEMSTATE GetState() const { return m_State; }
  // True for the current state (nothing sent). IS_HIDE disables the item, any other state
  // enables it; then false (state unchanged) without a template or when the template lacks
  // the state, else the state change runs with `data` (a fresh message when null).
  virtual bool SetState(ITEMSTATE state, ZItemStateMessage* data = nullptr);
  // The activation schedule: the event acts on the item at `seconds` (game time).
  virtual void ScheduleState(ZEventBase* event, float seconds);
  // The removal schedule: the state geom is deleted at `seconds`.
  virtual void ScheduleEvent(ZGEOMREF stateGeom, float seconds);
  virtual void ProcessScheduledStates();
  virtual void ProcessScheduledEvents();
  // Lists of the state geoms: copies a state change removes, and reusable ones found by name.
  // An item left out of the pool keeps none.
  void AddStateGeom(ZGEOMREF geom) {
    if (!m_bPoolRefused) m_StateGeoms.Add(RefWord(geom));
  }
  void AddReusableGeom(ZGEOMREF geom) {
    if (!m_bPoolRefused) m_ReuseGeoms.Add(RefWord(geom));
  }
  // The first reusable geom of that name (case-blind), taken out of the reuse list, the state
  // geom list and the removal schedule; null when none.
  virtual ZGEOM* FindPartByName(const char* name);
  REFTAB& StateGeoms() { return m_StateGeoms; }
  REFTAB& ReuseGeoms() { return m_ReuseGeoms; }
  int PendingRemovals() { return m_RemoveSchedule.GetCount(); }
  int PendingActivations() { return m_ActivateSchedule.GetCount(); }

  // --- Placement
  // The world transform, also while carried on a character's hand bone.
  virtual void GetCarryTransform(ZMat3& rotation, ZVec3& position);
  void GetCarryTransformThunk(ZMat3& rotation, ZVec3& position) { GetCarryTransform(rotation, position); }
  // Places the item so that its attach box lands on the transform (nothing without one).
  virtual void PlaceByAttachBox(const ZMat3& rotation, const ZVec3& position);
  // Returns the previous reference.
  virtual ZGEOMREF SetAttachBox(ZGEOMREF box);
  virtual ZGEOM* GetAttachBox() const;
  // Hand bones (eBoneID) whose hold needs no turn.
  static constexpr int kRightHandAttacher = 31;
  static constexpr int kLeftHandAttacher = 32;
  // The attach box's local transform inverted and turned for the hand bone (bones 31 and 32
  // keep it, any other gets forward (0,1,0), up (1,0,0)); identity without an attach box. For
  // bone 32 an attach box that is a linked object with a bone "L Hand Attacher" is held by that
  // bone: its transform in the box comes first.
  virtual void GetHandAttachOffset(ZMat3& rotation, ZVec3& position, int handBone);
  // Deletes every child; with a class id, one new child of that class named "NewObject",
  // whose record is returned.
  virtual ZBaseGeom* RemoveChildren(std::int32_t classConstant);

  // --- Template and holder
  // A reference that is not a template counts as none; the state geoms go, the state
  // becomes IS_NORMAL. Returns the previous reference.
  virtual ZGEOMREF SetTemplate(ZGEOMREF templ);
  ZGEOMREF GetTemplateRef() const { return m_rTemplate; }
  // The template, resolved; null when it is gone or is not an item template.
  ZItemTemplate* GetTemplate() const;
  // Any item template; the derived items accept only their own kind.
  virtual bool AcceptsTemplate(const ZGEOM* templ) const;
  // Moves the item to a holder (none = free in the world): inventory messages when `notify`,
  // world-item and vision bookkeeping, the parent group, the pickup action. Returns the
  // previous holder (the holder itself when it did not change). A holder that is the item or
  // is held, through containers, by the item is refused (logged): the item is then held by
  // nobody.
  virtual ZGEOMREF SetHolder(ZGEOMREF holder, ZGROUP* parent, bool notify, bool vision);
  virtual ZGEOM* GetHolder() const { return GetGeomFromRef(m_rHolder); }
  ZGEOMREF GetHolderRef() const { return m_rHolder; }
  // Whether `holder` is this item or reaches it through the holders of the items above it.
  bool WouldHoldItself(const ZGEOM* holder) const;

  // --- Actions
  // The item's object action of that kind, or null.
  virtual ZEventBase* FindAction(int kind);
  // Creates or renames the pickup action ("Pickup" of "AllLevels/Actions" with the item's
  // "Shortname"); it stays disabled until SetHolder decides.
  virtual void SetupPickupAction();
  // Enables or disables the pickup action; nothing for an item its template does not let
  // anyone carry.
  virtual void SetActionEnabled(bool on);
  // The pickup priority: weapons 215 - weapon type; ammunition 205, other items 200, less 5
  // for two hands and 5 for a large item.
  virtual int GetPickupPriority() const;
  // The pickup prompt from its localised pattern: the first "%s" becomes the short name; the
  // pattern is level data, so nothing else in it is read as a format. Cut to kMaxActionText
  // characters (logged under `owner`).
  static std::string FormatPickupText(const char* pattern, const char* shortName, const char* owner);
  // The place and retrieve actions of a container.
  void EnableContainerActions(bool on);

  // --- Vision
  virtual void SetSeeable(bool seeable);
  bool IsSeeable() const { return m_bSeeable; }
  // A seeable registered item refreshes its vision entry now.
  virtual void UpdateSeeable();
  // A seeable registered item moved: refreshed within half a second.
  virtual void MarkSeeableMoving();
  bool IsInVision() const { return (m_lVisionIndex & 0xFF) != kNoVisionIndex; }
  std::int32_t GetVisionIndex() const { return m_lVisionIndex; }
  // The vision system writes the low byte (255 = not registered).
  void SetVisionIndex(std::int32_t index) { m_lVisionIndex = index; }

  // Leaves the vision system and deletes the item (the geom is gone afterwards).
  virtual void Delete();
  // The ammunition template loaded into the item; only weapons load ammunition.
  virtual ZItemTemplateAmmo* GetLoadedAmmoTemplate() const { return nullptr; }

  // The pool of every item's lists, sized for kMaxItems items.
  static ZPoolAllocator& ItemPool();
  // Items the pool serves at once. Templates make no item past it; an item the level holds
  // past it is disabled at init stage 3 with a message and keeps no lists.
  static constexpr int kMaxItems = 1024;
  static int GetItemCount();
  bool IsPoolRefused() const { return m_bPoolRefused; }

  // Properties (declaration order = saved order).
  ITEMSTATE m_State = IS_NORMAL;
  ZGEOMREF m_rTemplate = 0;
  bool m_bSeeable = false;
  ZGEOMREF m_rHolder = 0;
  ZGEOMREF m_rAttachBox = 0;
  std::int32_t m_lVisionIndex = kNoVisionIndex;
  float m_fLastRefresh = 0.0f;
  std::int8_t m_bMoving = 0;

 protected:
  // The state change proper: "rItem", AcceptStateMessage, the new state, the old copies
  // removed, the state events asked, due activations run. Nothing without a template.
  void ApplyStateMessage(ZItemStateMessage& message);
  // Game time in seconds.
  static float Now();
  // Whether the item `self` names is still `item` after a call that may have deleted it (static:
  // no member of a deleted item is touched to find out).
  static bool StillAlive(ZGEOMREF self, const ZItem* item) { return GetGeomFromRef(self) == item; }
  void RequestUpdates();
  void VisionUpdate();
  void VisionRemove();
  void ReportWorldItem(bool inWorld);
  // Saves or loads one list: count under `countKey`, then each reference under "ref" (and
  // the remaining seconds under "time" for a schedule).
  void ExchangeList(ISerializerStream* stream, bool writing, const char* countKey, REFTAB& list, bool sorted);

  ZPoolAllocRefTab m_StateGeoms;
  ZPoolAllocRefTab m_ReuseGeoms;
  ZPoolAllocLinkSortRefTab m_RemoveSchedule;    // state geom refs by deletion time
  ZPoolAllocLinkSortRefTab m_ActivateSchedule;  // ZItemState event refs by activation time
  bool m_bFirstInit = true;                     // until init stage 3 has run once
  bool m_bStateLoaded = false;                  // a saved state was read since the last stage 3
  bool m_bKeepRecordFlags = false;              // while stage 3 sets a loaded item's holder up
  bool m_bPoolRefused = false;                  // made past kMaxItems: no lists, disabled
};

// The item kinds of the other templates; weapons are ZItemWeapon (ZItemWeapon.h), containers
// ZItemContainer (ZItemContainer.h).
// Ammunition: a count of rounds, added to and taken from.
class ZItemAmmo : public ZItem {
  VQ_GEOM_CLASS(ZItemAmmo)

 public:
  static constexpr std::int32_t kClassConstant = 0x1007D8;

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool AcceptsTemplate(const ZGEOM* templ) const override;
  void CopyFrom(ZGEOM* other) override;
  int GetPickupPriority() const override;
  // Scene values: the item's, and "m_Rounds" (int, not negative).
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;

  std::uint32_t GetRounds() const { return m_Rounds; }
  void SetRounds(std::uint32_t rounds) { m_Rounds = rounds; }
  std::uint32_t AddRounds(std::uint32_t n) {
    m_Rounds += n;
    return n;
  }
  // Takes at most the rounds there are: the count never wraps below zero. Returns what was
  // taken.
  std::uint32_t RemoveRounds(std::uint32_t n);

  std::uint32_t m_Rounds = 0;
};

// The answer to MSG_GETAVAILABLESTATES: the item fills in the state keys its template has,
// each once, in table order.
struct ZItemStatesAnswer {
  mutable std::vector<std::uint32_t> grftAvailableStates;
};

}  // namespace vq
