#include "engine/geomsextend/items/ZItem.h"

#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"

namespace vq {

ZGeomClassEntry& ZItem::StaticClassEntry() { return geomclass::ZItem; }
ZGeomClassEntry& ZItemWeapon::StaticClassEntry() { return geomclass::ZItemWeapon; }
ZGeomClassEntry& ZItemAmmo::StaticClassEntry() { return geomclass::ZItemAmmo; }
ZGeomClassEntry& ZItemContainer::StaticClassEntry() { return geomclass::ZItemContainer; }

ZItemTemplate* ZItem::GetTemplate() const {
  ZGEOM* geom = GetGeomFromRef(m_rTemplate);
  return ZItemTemplate::IsKindOfItemTemplate(geom) ? static_cast<ZItemTemplate*>(geom) : nullptr;
}

ZItemTemplateAmmo* ZItemWeapon::GetLoadedAmmoTemplate() const {
  ZGEOM* geom = GetGeomFromRef(m_rLoadedAmmo);
  return geom && geom->IsKindOf<ZItemTemplateAmmo>() ? static_cast<ZItemTemplateAmmo*>(geom) : nullptr;
}

void ZItem::Delete() { DeleteGeom(this); }

}  // namespace vq
