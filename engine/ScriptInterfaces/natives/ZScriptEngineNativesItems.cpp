// Script natives over the items and containers of the character framework, which lives above
// this layer: the natives reach items through the framework's item hooks, which answer a geom
// that is no item (and any call while no hooks are installed) with the natives' neutral
// results.
#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/ScriptInterfaces/natives/ZScriptNativeRefs.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZItemHooks.h"

namespace vq::scriptnatives {

namespace nativesitems {

// Resolves the ref first and asks the hooks second, so IsItem is only put to a geom that exists.
// Null covers both a stale ref and a geom that is no item, which leaves the callers a single test.
ZGEOM* ResolveItem(Ref ref) {
  ZGEOM* geom = ResolveNativeRef(ref);
  return geom && GetItemHooks().IsItem(geom) ? geom : nullptr;
}

// The same two steps for containers. An item that is not a container gives null here.
ZGEOM* ResolveContainer(Ref ref) {
  ZGEOM* geom = ResolveNativeRef(ref);
  return geom && GetItemHooks().IsContainer(geom) ? geom : nullptr;
}

}  // namespace nativesitems

void ItemPutDown(Ref item, float x, float y, float z) {
  if (ZGEOM* geom = nativesitems::ResolveItem(item)) GetItemHooks().PutDown(geom, ZVec3{x, y, z});
}

void ItemSetActionEnabled(Ref item, bool on) {
  if (ZGEOM* geom = nativesitems::ResolveItem(item)) GetItemHooks().SetActionEnabled(geom, on);
}

bool ItemSetHolder(Ref holder, Ref item) {
  ZGEOM* geom = ResolveNativeRef(item);
  // Only the item has to resolve. A holder that does not resolve reaches the hook as null, and the
  // hook decides what that means.
  return geom && GetItemHooks().SetHolder(ResolveNativeRef(holder), geom);
}

bool ItemSetHolderFull(Ref holder, Ref character, Ref item) {
  ZGEOM* geom = ResolveNativeRef(item);
  // The holder is passed on as a bare ref while the character is passed as a geom, which may be
  // null. Only an unresolved item stops the call.
  return geom && GetItemHooks().SetHolderFull(holder, ResolveNativeRef(character), geom);
}

Ref ItemGetParentGroup(Ref item) {
  ZGEOM* geom = nativesitems::ResolveItem(item);
  return geom ? GetRefFromGeom(geom->GetBaseGeom()->GetParentGroup()) : 0;
}

Ref ItemGetHolder(Ref item) {
  ZGEOM* geom = ResolveNativeRef(item);
  // The geom goes to the hook without an IsItem test, as in the state and game flag natives: the
  // hook itself answers for a geom that is no item.
  return geom ? GetItemHooks().GetHolder(geom) : 0;
}

void ItemSetState(Ref item, std::int32_t state) {
  if (ZGEOM* geom = ResolveNativeRef(item)) GetItemHooks().SetState(geom, state);
}

std::int32_t ItemGetState(Ref item) {
  ZGEOM* geom = ResolveNativeRef(item);
  return geom ? GetItemHooks().GetState(geom) : 0;
}

bool ItemIsHidden(Ref item) {
  ZGEOM* geom = nativesitems::ResolveItem(item);
  return geom && (geom->GetBaseGeom()->GetFlags() & kGeomHidden) != 0;
}

bool ItemIsVisible(Ref item) {
  ZGEOM* geom = nativesitems::ResolveItem(item);
  // This tests the disabled flag, not the hidden flag that ItemIsHidden reads, so the two are not
  // opposites. An item that is hidden but not disabled answers true to both, and a ref that is no
  // item answers false to both.
  return geom && (geom->GetBaseGeom()->GetFlags() & kGeomDisabled) == 0;
}

bool IsContainer(Ref geom) { return nativesitems::ResolveContainer(geom) != nullptr; }

void ContainerInsert(Ref item, Ref container) {
  ZGEOM* c = nativesitems::ResolveContainer(container);
  ZGEOM* i = nativesitems::ResolveItem(item);
  // Scripts name the item first, but the hook takes the container first. Both parameters are plain
  // refs, so the compiler would not notice a swap in the native's arguments.
  if (c && i) GetItemHooks().Insert(c, i);
}

void ContainerRemove(Ref item, Ref container) {
  ZGEOM* c = nativesitems::ResolveContainer(container);
  ZGEOM* i = nativesitems::ResolveItem(item);
  if (c && i) GetItemHooks().Remove(c, i);
}

bool ContainerHasWeapon(Ref container) {
  ZGEOM* c = nativesitems::ResolveContainer(container);
  // ContainerHasWeapon and ContainerHasRealWeapon put the same question to the hook and differ
  // only in this last argument.
  return c && GetItemHooks().HasWeapon(c, false);
}

bool ContainerHasRealWeapon(Ref container) {
  ZGEOM* c = nativesitems::ResolveContainer(container);
  return c && GetItemHooks().HasWeapon(c, true);
}

bool ContainerIsEmpty(Ref container) {
  ZGEOM* c = nativesitems::ResolveContainer(container);
  // A ref that is no container counts as empty, so an answer of false also tells a script that the
  // container exists.
  return !c || GetItemHooks().GetContentCount(c) <= 0;
}

bool ItemSetSeeable(Ref item, bool on) {
  ZGEOM* geom = nativesitems::ResolveItem(item);
  return geom && GetItemHooks().SetSeeable(geom, on);
}

bool ContainerContains(Ref container, Ref item) {
  ZGEOM* c = nativesitems::ResolveContainer(container);
  ZGEOM* i = nativesitems::ResolveItem(item);
  return c && i && GetItemHooks().Contains(c, i);
}

Ref ContainerFindByTemplateName(Ref container, const char* name) {
  ZGEOM* c = nativesitems::ResolveContainer(container);
  return c && name ? GetItemHooks().FindByTemplateName(c, name) : 0;
}

std::int32_t ItemFindAttachBoxAnimation(Ref item, const char* name) {
  ZGEOM* geom = nativesitems::ResolveItem(item);
  // The failure answer is -1 here, not the 0 that ItemPlayModelAnimation gives, so callers must
  // not test the two alike.
  return geom && name ? GetItemHooks().FindAttachBoxAnimation(geom, name) : -1;
}

void ItemClearGameFlags(Ref item) {
  if (ZGEOM* geom = ResolveNativeRef(item)) GetItemHooks().ClearGameFlags(geom);
}

std::int32_t ItemPlayModelAnimation(Ref item, std::int32_t id, std::uint32_t flags, float startFrame, float endFrame,
                                    float speed) {
  ZGEOM* geom = ResolveNativeRef(item);
  return geom ? GetItemHooks().PlayModelAnimation(geom, id, flags, startFrame, endFrame, speed) : 0;
}

bool WeaponPlayUseAnimation(Ref weapon) {
  ZGEOM* geom = ResolveNativeRef(weapon);
  return geom && GetItemHooks().PlayUseAnimation(geom);
}

void ItemSetGameFlag(Ref item, bool on) {
  if (ZGEOM* geom = ResolveNativeRef(item)) GetItemHooks().SetGameFlag(geom, on);
}

bool ItemGetGameFlag(Ref item) {
  ZGEOM* geom = ResolveNativeRef(item);
  return geom && GetItemHooks().GetGameFlag(geom);
}

void ItemSetState2(Ref item) { ItemSetState(item, 2); }

// The hook sees both changes in this order, so the item passes through state 4 and is then asked
// for state 1. The ref is resolved anew for each step: if the first change makes the geom go away,
// the second does nothing.
void ItemSetState4Then1(Ref item) {
  ItemSetState(item, 4);
  ItemSetState(item, 1);
}

bool ItemIsCigarOrCigarette(Ref item) {
  ZGEOM* geom = nativesitems::ResolveItem(item);
  return geom && GetItemHooks().IsCigarOrCigarette(geom);
}

bool ItemHasTemplate(Ref item, Ref templ) {
  ZGEOM* geom = nativesitems::ResolveItem(item);
  // Ref 0 is refused before the comparison; otherwise an item whose template is 0 would match a
  // script's empty ref.
  return geom && templ != 0 && GetItemHooks().GetTemplate(geom) == templ;
}

// Accepts its arguments and does nothing with them.
void GeomSetLinkedValue(Ref, std::int32_t) {}

}  // namespace vq::scriptnatives
