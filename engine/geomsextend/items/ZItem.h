// ZItem, an item a character can carry: a small group geom made from its template
// (ZItemTemplate::CreateItem) that refers back to it for everything static.
//
// What exists so far is what templates rely on: the template reference, the seeable flag and
// deletion. The seeable flag is stored only; no vision system registers seeables yet.
#pragma once

#include <cstdint>

#include "engine/geomsbase/groups/ZGROUP.h"

namespace vq {

class ZItemTemplate;
class ZItemTemplateAmmo;

class ZItem : public ZGROUP {
  VQ_GEOM_CLASS(ZItem)

 public:
  static constexpr std::int32_t kClassConstant = 0x1007D1;

  // The template's reference; 0 = none.
  virtual void SetTemplate(ZGEOMREF templ) { m_rTemplate = templ; }
  ZGEOMREF GetTemplateRef() const { return m_rTemplate; }
  // The template, resolved; null when it is gone or is not an item template.
  ZItemTemplate* GetTemplate() const;
  virtual void SetSeeable(bool seeable) { m_bSeeable = seeable; }
  bool IsSeeable() const { return m_bSeeable; }
  // The ammunition template loaded into the item; only weapons load ammunition.
  virtual ZItemTemplateAmmo* GetLoadedAmmoTemplate() const { return nullptr; }
  // Removes the item from the scene (the geom is gone afterwards).
  virtual void Delete();

 protected:
  ZGEOMREF m_rTemplate = 0;
  bool m_bSeeable = false;
};

// The item kinds of the other templates; their own behaviour comes with the weapons,
// ammunition and containers.
class ZItemWeapon : public ZItem {
  VQ_GEOM_CLASS(ZItemWeapon)

 public:
  static constexpr std::int32_t kClassConstant = 0x1007D2;

  // The ammunition template loaded (0 = none); null when it is gone.
  ZItemTemplateAmmo* GetLoadedAmmoTemplate() const override;
  void SetLoadedAmmoTemplate(ZGEOMREF ammo) { m_rLoadedAmmo = ammo; }

 private:
  ZGEOMREF m_rLoadedAmmo = 0;
};

class ZItemAmmo : public ZItem {
  VQ_GEOM_CLASS(ZItemAmmo)

 public:
  static constexpr std::int32_t kClassConstant = 0x1007D8;
};

class ZItemContainer : public ZItem {
  VQ_GEOM_CLASS(ZItemContainer)

 public:
  static constexpr std::int32_t kClassConstant = 0x1007DA;
};

}  // namespace vq
