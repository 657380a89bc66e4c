// Script natives over the items of the character framework, which lives above this layer: the
// natives reach items through the framework's item hooks, which answer a geom that is no item
// (and any call while no hooks are installed) with the natives' neutral results.
#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZItemHooks.h"

namespace vq::scriptnatives {

namespace nativesitems {

ZGEOM* Resolve(Ref ref) {
  ZGeomBuffer* buffer = FindGeomBuffer();
  return buffer && ref ? buffer->GetGeom(ref) : nullptr;
}

}  // namespace nativesitems

bool ItemSetHolder(Ref holder, Ref item) {
  ZGEOM* geom = nativesitems::Resolve(item);
  return geom && GetItemHooks().SetHolder(nativesitems::Resolve(holder), geom);
}

Ref ItemGetHolder(Ref item) {
  ZGEOM* geom = nativesitems::Resolve(item);
  return geom ? GetItemHooks().GetHolder(geom) : 0;
}

void ItemSetState(Ref item, std::int32_t state) {
  if (ZGEOM* geom = nativesitems::Resolve(item)) GetItemHooks().SetState(geom, state);
}

std::int32_t ItemGetState(Ref item) {
  ZGEOM* geom = nativesitems::Resolve(item);
  return geom ? GetItemHooks().GetState(geom) : 0;
}

}  // namespace vq::scriptnatives
