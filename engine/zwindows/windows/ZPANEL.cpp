/*
 * Hands each message a panel receives to the geom of its parent, passing the panel as the last
 * argument, and registers the class. Without a base geom, a parent or a geom on that parent the
 * message is dropped, and the answer is still 0.
 */
#include "engine/zwindows/windows/ZPANEL.h"

#include "engine/geomsbase/geoms/ZBaseGeom.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZPANEL(::vq::ZPANEL::kClassConstant,
                       ZGeomClassInfo("ZPANEL", sizeof(::vq::ZPANEL), "ZWINGROUP", ::vq::ZPANEL::kClassConstant),
                       &CreateGeomOfClass<::vq::ZPANEL>);
}  // namespace geomclass

ZGeomClassEntry& ZPANEL::StaticClassEntry() { return geomclass::ZPANEL; }

int ZPANEL::OnMessage(std::uint32_t message, std::uint32_t data) {
  ZBaseGeom* parent = m_pBaseGeom ? m_pBaseGeom->GetParent() : nullptr;
  if (ZGEOM* group = parent ? parent->GetGeom() : nullptr) group->HandleMessage(message, data, this);
  return 0;
}

}  // namespace vq
