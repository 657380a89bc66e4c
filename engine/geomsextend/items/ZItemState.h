// ZItemState ("ZGEOM_ItemState") and ZItemStateProjectile ("ZGEOM_ItemStateProjectile"): the
// events that make an item's state geometry. Below an item template, each child carrying one
// is a state geom: its event registers the geom with the template for its states, and when an
// item enters one of them the event copies its geometry (or another geom, or the loaded
// projectile) onto or near the item, optionally after a delay and for a limited time.
//
// The cycle: the item's state change asks the template's state events of the new state for
// their animation (MSG_ITEMGETANIMNAME); each answers its name and schedules itself on the item
// at now + delay; when due, the item sends it MSG_ITEMSETSTATE (data: the item's reference)
// and Apply makes the copy. A state event outside a template (and outside an item) stops.
//
// Scene values: "m_States" (int, ITEMSTATE bits), "m_bAttachBox" (bool), "m_Destination"
// (string, an ITEMDEST name), "m_fDelay" and "m_fLifetime" (float seconds, not negative;
// lifetime 0 = until the state changes), "m_bReusable", "m_bRemoveOnLeave", "m_AnimName"
// (string), "m_rSource" (geoms: the geometry to copy instead of the state geom), "m_bOnlyInView"
// (bool).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/geomsextend/items/ZItemEnums.h"
#include "engine/geomsextend/items/ZItemStateEvent.h"
#include "engine/zstdlib/text/ZInternString.h"

namespace vq {

class ZItem;
class ZItemTemplate;
struct ZItemStateMessage;

// The record flag set while the geom is in view of a camera.
constexpr std::uint32_t kGeomInView = 0x1000u;

class ZItemState : public CBaseEvent<ZGEOM>, public IScenePropertyTarget, public IItemStateEvent {
 public:
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // Registers the state geom with its template; an event elsewhere stops, except on an
  // item's copy (whose event the copy deletes right after).
  void OnInit() override;
  // MSG_ITEMSETSTATE (the item's reference) → Apply; MSG_ITEMGETANIMNAME (a ZItemStateMessage
  // payload) → the animation name, and the activation scheduled on the named item.
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  // Makes the copy for the item (see the file comment); the copy, or null when nothing was
  // made.
  virtual ZGEOM* Apply(ZItemTemplate* templ, ZItem* item);
  // Puts the animation name, when set, into the message.
  virtual void PutAnimName(const ZItemStateMessage& message) const;
  // The geometry to copy instead of the state geom; null for none.
  virtual ZGEOM* GetSourceGeom(ZItem* item) const;
  bool IsAttachBox() const override { return m_bAttachBox; }
  // A camera in a new copy: registered with the level's camera list ("rActiveCameraList")
  // or the renderer, unless its name ends in "Overlay".
  virtual void OnCameraCreated(ZGEOM* camera);

  std::uint32_t m_States = 0;
  bool m_bAttachBox = false;
  ITEMDEST m_Destination = ID_ITEM;
  float m_fDelay = 0.0f;
  float m_fLifetime = 0.0f;
  bool m_bReusable = false;
  bool m_bRemoveOnLeave = false;
  ZInternString m_AnimName;
  ZGEOMREF m_rSource = 0;
  bool m_bOnlyInView = false;
};

// Shows the weapon's loaded projectile instead of the state geom's own geometry.
class ZItemStateProjectile : public ZItemState {
 public:
  // The projectile template of the weapon's loaded ammunition; null for anything else.
  ZGEOM* GetSourceGeom(ZItem* item) const override;
};

void LinkItemStates();

}  // namespace vq
