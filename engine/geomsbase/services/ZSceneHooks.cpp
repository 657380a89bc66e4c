/*
 * Holds the pointer to the installed scene hooks and the shared default object that answers when
 * it is null. The default answers for prim bounds come from the render module's prim control, and
 * those for light-list ids from the light-list manager; both are looked up on each call rather
 * than kept. The relay methods pass a call one step along a chain that ends in that same default
 * object.
 */
#include "engine/geomsbase/services/ZSceneHooks.h"

#include "engine/geomsbase/lights/ZLIGHT.h"
#include "engine/geomsbase/lights/ZLightListLink.h"
#include "engine/system/modules/ZPrimControlBase.h"

namespace vq {

// Not wholly inert: prim bounds and light-list ids still work through it when their modules are
// installed.
static ZSceneHooks s_NoHooks;
static ZSceneHooks* s_pSceneHooks = nullptr;

// Ownership stays with the caller. A relay put in front has to be given the returned pointer
// through SetNextHooks, or the hooks it replaced get no more calls.
ZSceneHooks* SetSceneHooks(ZSceneHooks* hooks) {
  ZSceneHooks* previous = s_pSceneHooks;
  s_pSceneHooks = hooks;
  return previous;
}

bool ZSceneHooks::GetPrimBounds(std::uint32_t prim, ZVec3& center, ZVec3& halfSize) {
  ZPrimControlBase* prims = FindPrimControl();
  // Prim 0 means no prim. For it, or without a prim control, the outputs are left as they were.
  return prim && prims && prims->GetPrimBounds(prim, center, halfSize);
}

bool ZSceneHooks::HasLightListManager() const { return FindLightListLink() != nullptr; }

std::uint32_t ZSceneHooks::AllocLightListId(ZBaseGeom* record) {
  ZLightListLink* link = FindLightListLink();
  // 0 doubles as "no id", which FreeLightListId relies on to do nothing for a record that never
  // got one.
  return link ? link->AllocId(record) : 0;
}

void ZSceneHooks::FreeLightListId(ZBaseGeom* record, std::uint32_t id) {
  ZLightListLink* link = FindLightListLink();
  // The manager frees by record; the id only tells whether there is anything to free.
  if (link && id) link->FreeId(record);
}

std::uint32_t ZSceneHooks::GetLightListIdCapacity() const {
  ZLightListLink* link = FindLightListLink();
  return link ? link->GetIdCapacity() : 0;
}

ZSceneHooks& GetSceneHooks() { return s_pSceneHooks ? *s_pSceneHooks : s_NoHooks; }

// --- ZSceneHooksRelay

ZSceneHooks& ZSceneHooksRelay::NextHooks() const { return m_pNextHooks ? *m_pNextHooks : s_NoHooks; }

// NextHooks yields an object even at the end of the chain, so the forwards need no null test. The
// chain must not lead back to this relay, or a call would recurse without end.
bool ZSceneHooksRelay::GetPrimBounds(std::uint32_t prim, ZVec3& center, ZVec3& halfSize) {
  return NextHooks().GetPrimBounds(prim, center, halfSize);
}
bool ZSceneHooksRelay::PrimTouchesSphere(ZBaseGeom* record, const ZVec3& center, float radius) {
  return NextHooks().PrimTouchesSphere(record, center, radius);
}
bool ZSceneHooksRelay::GetPrimBoxInFrame(ZBaseGeom* record, const ZMat3& rotation, const ZVec3& position,
                                         ZVec3& center, ZVec3& halfSize) {
  return NextHooks().GetPrimBoxInFrame(record, rotation, position, center, halfSize);
}
void ZSceneHooksRelay::OnRecordDeleted(ZBaseGeom* record) { NextHooks().OnRecordDeleted(record); }
void ZSceneHooksRelay::OnRenderPrimSet(ZBaseGeom* record) { NextHooks().OnRenderPrimSet(record); }
bool ZSceneHooksRelay::OnRecordMoved(ZBaseGeom* record) { return NextHooks().OnRecordMoved(record); }
void ZSceneHooksRelay::OnMembershipChanged(ZBaseGeom* record, ZGeomMembership which, bool entering) {
  NextHooks().OnMembershipChanged(record, which, entering);
}
bool ZSceneHooksRelay::HasLightListManager() const { return NextHooks().HasLightListManager(); }
std::uint32_t ZSceneHooksRelay::AllocLightListId(ZBaseGeom* record) { return NextHooks().AllocLightListId(record); }
void ZSceneHooksRelay::FreeLightListId(ZBaseGeom* record, std::uint32_t id) {
  NextHooks().FreeLightListId(record, id);
}
std::uint32_t ZSceneHooksRelay::GetLightListIdCapacity() const { return NextHooks().GetLightListIdCapacity(); }
bool ZSceneHooksRelay::GetPrimBox(std::uint32_t prim, const ZMatPos& transform, ZVec3& center, ZVec3& halfSize) {
  return NextHooks().GetPrimBox(prim, transform, center, halfSize);
}
bool ZSceneHooksRelay::IsPrimUnique(std::uint32_t prim) { return NextHooks().IsPrimUnique(prim); }
std::uint32_t ZSceneHooksRelay::CopyPrim(std::uint32_t prim) { return NextHooks().CopyPrim(prim); }
bool ZSceneHooksRelay::IsSoundMutedAt(const ZBaseGeom* record) { return NextHooks().IsSoundMutedAt(record); }

}  // namespace vq
