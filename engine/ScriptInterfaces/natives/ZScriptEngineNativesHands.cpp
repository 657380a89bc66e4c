// Script natives over the hands of characters (ZLNKWHANDS): taking items into a hand, letting
// go of them, dropping them to fall and placing them. The characters live above this layer:
// the natives reach them through the item hooks, which answer a geom that is no character with
// hands (and any call while no hooks are installed) with the neutral results.
#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/ScriptInterfaces/natives/ZScriptNativeRefs.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZItemHooks.h"

namespace vq::scriptnatives {

namespace nativeshands {

bool Take(Ref character, Ref item, bool left) {
  ZGEOM* c = ResolveNativeRef(character);
  ZGEOM* i = ResolveNativeRef(item);
  return c && i && GetItemHooks().TakeInHand(c, i, left);
}

bool Release(Ref character, Ref item, bool left) {
  ZGEOM* c = ResolveNativeRef(character);
  ZGEOM* i = ResolveNativeRef(item);
  return c && i && GetItemHooks().ReleaseHandItem(c, i, left);
}

Ref Drop(Ref character, bool left, bool impact) {
  ZGEOM* c = ResolveNativeRef(character);
  return c ? GetItemHooks().DropHandItem(c, left, impact) : 0;
}

Ref Place(Ref character, bool left, float x, float y, float z) {
  ZGEOM* c = ResolveNativeRef(character);
  return c ? GetItemHooks().PlaceHandItem(c, left, ZVec3{x, y, z}) : 0;
}

}  // namespace nativeshands

bool HandsTakeInRightHand(Ref character, Ref item) { return nativeshands::Take(character, item, false); }
bool HandsTakeInLeftHand(Ref character, Ref item) { return nativeshands::Take(character, item, true); }
bool HandsReleaseRightItem(Ref character, Ref item) { return nativeshands::Release(character, item, false); }
bool HandsReleaseLeftItem(Ref character, Ref item) { return nativeshands::Release(character, item, true); }

Ref HandsGetLeftItem(Ref character) {
  ZGEOM* c = ResolveNativeRef(character);
  return c ? GetItemHooks().GetHandItem(c, true) : 0;
}

Ref HandsGetRightItem(Ref character) {
  ZGEOM* c = ResolveNativeRef(character);
  return c ? GetItemHooks().GetHandItem(c, false) : 0;
}

Ref HandsDropRightItem(Ref character) { return nativeshands::Drop(character, false, false); }
Ref HandsDropRightItemImpact(Ref character) { return nativeshands::Drop(character, false, true); }
Ref HandsDropLeftItem(Ref character) { return nativeshands::Drop(character, true, false); }
Ref HandsDropLeftItemImpact(Ref character) { return nativeshands::Drop(character, true, true); }

Ref HandsPlaceLeftItem(Ref character, float x, float y, float z) { return nativeshands::Place(character, true, x, y, z); }
Ref HandsPlaceRightItem(Ref character, float x, float y, float z) { return nativeshands::Place(character, false, x, y, z); }

}  // namespace vq::scriptnatives
