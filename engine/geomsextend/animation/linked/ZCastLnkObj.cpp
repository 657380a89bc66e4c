/*
 * Lays out a model's detail levels for viewing and lights them, all from the frame update. The
 * first update of an object spawns one copy per further level and marks those copies as done. Each
 * update also checks the shared s_rRegistered reference, and the object that finds it unresolved
 * makes the two lights and takes the registration.
 */
#include "engine/geomsextend/animation/linked/ZCastLnkObj.h"

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/lights/ZLIGHTKinds.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/system/modules/ZPrimControlBase.h"

namespace vq {

ZGEOMREF ZCastLnkObj::s_rRegistered = 0;

ZGeomClassEntry& ZCastLnkObj::StaticClassEntry() { return geomclass::ZCastLnkObj; }

namespace castobject {

constexpr std::uint32_t kTestLightColour = 0xffffff;
constexpr float kTestLightRangeStart = 3000.0f;
constexpr float kTestLightRangeEnd = 3500.0f;
constexpr std::uint32_t kTestLightRecordFlags = 0x2008080;
constexpr int kPointLightPrim = 1;

}  // namespace castobject

void ZCastLnkObj::OnFrameUpdate() {
  if (m_bFirstUpdate) {
    m_bFirstUpdate = false;
    m_RenderVariant = 1;
    ZPrimControlBase* prims = FindPrimControl();
    const int levels = prims ? prims->GetDetailLevelCount(m_pBaseGeom->m_RenderPrim) : 1;
    ZBaseGeom* parent = m_pBaseGeom->m_pParent;
    ZMat3 rotation;
    ZVec3 position{0.0f, 0.0f, 0.0f};
    if (parent) parent->GetWorldTransform(rotation, position);
    // Level 1 is this object itself, so copies start at 2. Level 2 is placed at world z 100 and
    // level 3 at 200, with x and y from the parent. Without a parent, `rotation` is never filled
    // in and no copies are made.
    for (int level = 2; parent && level <= levels; ++level) {
      ZLNKOBJ* copy = SpawnCopy(std::uint32_t(level), true);
      if (!copy) continue;
      if (ZGEOM* group = copy->GetBaseGeom()->m_pParent ? copy->GetBaseGeom()->m_pParent->GetGeom() : nullptr)
        group->SetWorldTransform(rotation, ZVec3{position.x, position.y, kLevelSpacing * float(level - 1)});
      // A copy left with the flag set would spawn copies of its own on its first update, and these
      // would do the same without end.
      if (copy->IsKindOf<ZCastLnkObj>()) static_cast<ZCastLnkObj*>(copy)->m_bFirstUpdate = false;
    }
  }
  // The reference is resolved anew on each update, so when the registered object is gone, the next
  // cast object to update makes lights and takes over.
  const ZGEOM* registered = GetGeomFromRef(s_rRegistered);
  if (!registered || !registered->IsKindOf<ZCastLnkObj>()) {
    CreateTestLight(ZVec3{0.0f, 200.0f, -500.0f}, castobject::kTestLightColour);
    CreateTestLight(ZVec3{0.0f, 200.0f, 500.0f}, castobject::kTestLightColour);
    // Registration does not depend on the lights having been made; a failed attempt is not
    // repeated every frame.
    s_rRegistered = GetRefFromGeom(this);
  }
  ZLNKOBJ::OnFrameUpdate();
}

ZGEOM* ZCastLnkObj::CreateTestLight(const ZVec3& position, std::uint32_t colour) {
  ZSceneServices* scene = FindSceneServices();
  ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
  // CreateChildGeom is called on a ZGROUP, so the root's class is tested before the cast.
  if (!root || !root->IsKindOf<ZGROUP>()) return nullptr;
  ZGEOM* made =
      static_cast<ZGROUP*>(root)->CreateChildGeom("Light", ZOMNILIGHT::StaticClassEntry().classConstant, 1);
  if (!made || !made->IsKindOf<ZOMNILIGHT>()) return nullptr;
  ZOMNILIGHT* light = static_cast<ZOMNILIGHT*>(made);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  light->SetMatrixAndPosition(identity, position);
  // The render prim is optional: without a prim control, or when it returns 0, the light is still
  // set up and returned.
  if (ZPrimControlBase* prims = FindPrimControl()) {
    if (const std::uint32_t prim = prims->CreateLightPrim(castobject::kPointLightPrim))
      light->GetBaseGeom()->SetRenderPrim(prim);
  }
  light->SetLightWord4(colour);
  light->SetLightFloat5(1.0f);
  light->SetOmniWord8(castobject::kTestLightRangeStart);
  light->SetOmniWord9(castobject::kTestLightRangeEnd);
  light->GetBaseGeom()->ChangeFlags(castobject::kTestLightRecordFlags, 0);
  light->SetDynamic(true);
  return light;
}

}  // namespace vq
