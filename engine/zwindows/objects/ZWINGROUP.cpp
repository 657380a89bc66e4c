/*
 * Passes window operations through a tree of groups and window objects. Hit tests, extents and
 * dirty marks travel down to the children, while realigning and the search for the window manager
 * climb through the parents and stop at the first one that is not a window group. Window objects
 * keep the cached transforms and boxes, so a group mainly has to reach them at the right moment
 * and in the right frame.
 */
#include "engine/zwindows/objects/ZWINGROUP.h"

#include <algorithm>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zwindows/manager/ZWindowEvent.h"
#include "engine/zwindows/objects/ZWinSprites.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZWINGROUP(::vq::ZWINGROUP::kClassConstant,
                          ZGeomClassInfo("ZWINGROUP", sizeof(::vq::ZWINGROUP), "ZGROUP",
                                         ::vq::ZWINGROUP::kClassConstant),
                          &CreateGeomOfClass<::vq::ZWINGROUP>);
}  // namespace geomclass

ZGeomClassEntry& ZWINGROUP::StaticClassEntry() { return geomclass::ZWINGROUP; }

namespace {

ZWINGROUP* ParentWinGroup(const ZBaseGeom* record) {
  ZGEOM* parent = record->GetParent() ? record->GetParent()->GetGeom() : nullptr;
  return parent && parent->IsKindOf<ZWINGROUP>() ? static_cast<ZWINGROUP*>(parent) : nullptr;
}

// The record's window object, or null.
ZWINOBJ* WinObjOf(const ZBaseGeom* record) {
  ZGEOM* geom = record ? record->GetGeom() : nullptr;
  return geom && geom->IsKindOf<ZWINOBJ>() ? static_cast<ZWINOBJ*>(geom) : nullptr;
}

}  // namespace

void ZWINGROUP::OnInitStage0() {
  ZGROUP::OnInitStage0();
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  m_pBaseGeom->SetMatrixRaw(identity);
}

void ZWINGROUP::SetPosition(const ZVec3& position) {
  ZVec3 old;
  // The old position has to be read before the base call overwrites it, or no change could be
  // seen.
  m_pBaseGeom->GetPosition(old);
  const bool changed = old.x != position.x || old.y != position.y || old.z != position.z;
  ZGROUP::SetPosition(position);
  if (changed) MarkDescendantsDirty();
}

void ZWINGROUP::MarkDescendantsDirty() {
  ZBaseGeom* record = m_pBaseGeom;
  // The first step moves off the group itself; the walk then goes through nested groups as well,
  // where only window objects have a dirty mark to set.
  NextDescendant(record);
  while (record) {
    if (ZWINOBJ* w = WinObjOf(record)) w->MarkDirty();
    NextDescendant(record);
  }
}

int ZWINGROUP::OnMessage(std::uint32_t message, std::uint32_t data) {
  if (message != kWindowInputMessage) return ZGROUP::OnMessage(message, data);
  ZWindowEvent* event = ResolveWindowEvent(data);
  if (!event) return 0;
  event->handled = HandleInput(*event);
  return event->handled ? 1 : 0;
}

void ZWINGROUP::CopyFrom(ZGEOM* other) { ZGROUP::CopyFrom(other); }

ZWINDOWS* ZWINGROUP::GetWindowManager() {
  // Only a manager that was found is remembered. A null answer is looked up again at the next
  // call, so a group attached later can still find one.
  if (m_pWindowManager) return m_pWindowManager;
  if (ZWINDOWS* self = AsWindowManager()) {
    m_pWindowManager = self;
  } else if (ZWINGROUP* parent = ParentWinGroup(m_pBaseGeom)) {
    m_pWindowManager = parent->GetWindowManager();
  }
  return m_pWindowManager;
}

bool ZWINGROUP::HandleInput(ZWindowEvent& event) {
  (void)event;
  return false;
}

bool ZWINGROUP::HitTestChildren(ZWinPickRecord& pick, const ZVec3& point, const ZMat3& matrix) {
  const ZBaseGeom* self = m_pBaseGeom;
  ZVec3 local;
  // A point (120, 80) in the parent's frame becomes (20, 30) for an unrotated group at (100, 50).
  ZVec3::Sub(local, point, self->m_vPosition);
  ZMat3::InvRotateVec(local, local, self->m_mRotation);
  ZMat3 rotation;
  ZMat3::MulRotateVec(rotation, self->m_mRotation, matrix);
  bool hit = false;
  // The loop does not stop at the first hit: each eligible child compares its depth with the pick
  // so far, so a nearer object later in the list can still take it.
  for (ZBaseGeom* c = GetFirstChild(); c; c = c->GetNextSibling()) {
    if (c->m_Flags & kGeomDisabled) continue;
    if ((c->m_Flags & kGeomHidden) && !m_bPickHidden) continue;
    ZGEOM* geom = c->GetGeom();
    if (!geom) continue;
    if (geom->IsKindOf<ZWINGROUP>()) {
      hit |= static_cast<ZWINGROUP*>(geom)->HitTestChildren(pick, local, rotation);
    } else if (geom->IsKindOf<ZWINOBJ>()) {
      hit |= static_cast<ZWINOBJ*>(geom)->HitTest(pick, local, rotation);
    }
  }
  return hit;
}

void ZWINGROUP::Realign() {
  ZBaseGeom* self = m_pBaseGeom;
  // Queued for re-placing as a realigned window object is (ZWINOBJ::Realign).
  GetSceneHooks().OnRecordMoved(self);
  {
    winsprites::DeferralPause pause;
    UpdateBounds();
  }
  // The parent comes after this group's own bounds are renewed, and repeats the same steps up the
  // chain.
  if (ZWINGROUP* parent = ParentWinGroup(self)) parent->Realign();
}

bool ZWINGROUP::GetChildrenExtent(ZVec3& center, ZVec3& halfSize) {
  bool any = false;
  ZVec3 lo{0.0f, 0.0f, 0.0f}, hi{0.0f, 0.0f, 0.0f};
  for (ZBaseGeom* c = GetFirstChild(); c; c = c->GetNextSibling()) {
    if (c->m_Flags & (kGeomHidden | kGeomDisabled)) continue;
    ZVec3 cc, ch;
    ZGEOM* geom = c->GetGeom();
    if (geom && geom->IsKindOf<ZWINGROUP>()) {
      // A nested group in which nothing counts is skipped, so its zero box does not stretch the
      // extent.
      if (!static_cast<ZWINGROUP*>(geom)->GetChildrenExtent(cc, ch)) continue;
    } else {
      // The record's box holds the alignment shift already (the bounds update adds it).
      cc = c->m_vCenter;
      ch = c->m_vSize;
    }
    // Moves the child's box into this group's frame: centre (10, 5), half size (10, 5) and
    // position (30, 20) give corners (30, 20) and (50, 30).
    ZVec3::AddTo(cc, c->m_vPosition);
    ZVec3 a, b;
    ZVec3::Sub(a, cc, ch);
    ZVec3::Add(b, cc, ch);
    // The first box replaces the zero start values; merging with them would wrongly pull the
    // origin into the extent.
    if (!any) {
      lo = a, hi = b;
      any = true;
    } else {
      lo = ZVec3{std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
      hi = ZVec3{std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
    }
  }
  if (!any) {
    center = ZVec3{0.0f, 0.0f, 0.0f};
    halfSize = ZVec3{0.0f, 0.0f, 0.0f};
    return false;
  }
  // Corners (30, 0) and (90, 30) give centre (60, 15) and half size (30, 15).
  center = ZVec3{(hi.x + lo.x) * 0.5f, (hi.y + lo.y) * 0.5f, (hi.z + lo.z) * 0.5f};
  halfSize = ZVec3{(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f};
  return true;
}

void ZWINGROUP::SetChildrenText(const char* text) {
  // Direct leaves may be other kinds of geom; WinObjOf yields null for those and they are passed
  // over.
  ForEachDirectLeaf(*this, [&](ZBaseGeom* r) {
    if (ZWINOBJ* w = WinObjOf(r)) w->TakeText(text);
  });
}

void ZWINGROUP::SetChildrenAlpha(std::uint8_t alpha) {
  ForEachDirectLeaf(*this, [&](ZBaseGeom* r) {
    if (ZWINOBJ* w = WinObjOf(r)) w->SetAlpha(alpha);
  });
}

void ZWINGROUP::SetChildrenLineSpacing(int pixels) {
  ForEachDirectLeaf(*this, [&](ZBaseGeom* r) {
    if (ZWINOBJ* w = WinObjOf(r)) w->TakeLineSpacing(pixels);
  });
}

}  // namespace vq
