/*
 * Keeps released sprite prims in a table for reuse. Construction publishes the object among the
 * scene's level values, where winsprites::FindHolder looks it up. From then on winsprites::Release
 * feeds AddFreePrim and winsprites::Acquire drains TakeFreePrim, which tests whether a handle is
 * still a sprite prim only on its way out.
 */
#include "engine/zwindows/objects/ZWINOBJSPRITEHOLDER.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zwindows/objects/ZWinSprites.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZWINOBJSPRITEHOLDER(::vq::ZWINOBJSPRITEHOLDER::kClassConstant,
                                    ZGeomClassInfo("ZWINOBJSPRITEHOLDER", sizeof(::vq::ZWINOBJSPRITEHOLDER), "ZLIST",
                                                   ::vq::ZWINOBJSPRITEHOLDER::kClassConstant),
                                    &CreateGeomOfClass<::vq::ZWINOBJSPRITEHOLDER>);
}  // namespace geomclass

ZGeomClassEntry& ZWINOBJSPRITEHOLDER::StaticClassEntry() { return geomclass::ZWINOBJSPRITEHOLDER; }

ZWINOBJSPRITEHOLDER::ZWINOBJSPRITEHOLDER() {
  ZSceneServices* scene = FindSceneServices();
  if (!scene) return;
  ZWINOBJSPRITEHOLDER* existing = winsprites::FindHolder();
  if (existing && existing != this) {
    Log("Sprite holder %s: the scene has a sprite holder already (%s); this one is not used", GetName(),
        existing->GetName());
    return;
  }
  scene->SetLevelRef(kLevelName, GetRefFromGeom(this));
}

bool ZWINOBJSPRITEHOLDER::HoldsPrim(std::uint32_t prim) { return m_FreePrims.Contains(RefWord(prim)); }

bool ZWINOBJSPRITEHOLDER::AddFreePrim(std::uint32_t prim) {
  // Zero is refused because TakeFreePrim returns 0 to mean an empty pool.
  if (prim == 0 || HoldsPrim(prim)) return false;
  m_FreePrims.Add(RefWord(prim));
  return true;
}

std::uint32_t ZWINOBJSPRITEHOLDER::TakeFreePrim() {
  while (m_FreePrims.GetCount() > 0) {
    // The handle is copied out before RemoveElement takes its element away. Each pass shortens the
    // table, so the loop ends: with a dead 7 ahead of a live 9, 7 is dropped and 9 returned.
    RefWord* element = m_FreePrims.GetElementAt(0);
    const std::uint32_t prim = std::uint32_t(*element);
    m_FreePrims.RemoveElement(element);
    if (winsprites::IsSpritePrim(prim)) return prim;
  }
  return 0;
}

int ZWINOBJSPRITEHOLDER::GetFreeCount() const { return m_FreePrims.GetCount(); }

}  // namespace vq
