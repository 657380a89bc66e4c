#include "engine/geomsbase/groups/ZLIST.h"

#include <cstring>
#include <vector>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/zstdlib/containers/ZRefTab.h"

namespace vq {

ZGeomClassEntry& ZLIST::StaticClassEntry() { return geomclass::ZLIST; }
ZGeomClassEntry& ZPATHGROUP::StaticClassEntry() { return geomclass::ZPATHGROUP; }

ZLIST* ZLIST::s_pTrackLinkObjects = nullptr;

namespace {

// The members' references, taken before calling out to them (a member may change the list).
std::vector<ZGEOMREF> Members(REFTAB* refs) {
  std::vector<ZGEOMREF> out;
  if (!refs) return out;
  out.reserve(std::size_t(refs->GetCount()));
  for (int i = 0; i < refs->GetCount(); ++i) out.push_back(ZGEOMREF(refs->GetAt(i)));
  return out;
}

}  // namespace

ZLIST::ZLIST() { RegisterIfTrackLink(); }

ZLIST::~ZLIST() {
  if (s_pTrackLinkObjects == this) s_pTrackLinkObjects = nullptr;
  if (m_pRefs) ZDelete(m_pRefs);
  m_pRefs = nullptr;
}

void ZLIST::RegisterIfTrackLink() {
  const char* name = m_pBaseGeom ? m_pBaseGeom->GetName() : nullptr;
  if (name && std::strcmp(name, kTrackLinkName) == 0) s_pTrackLinkObjects = this;
}

bool ZLIST::PostLoad(ISerializerStream* /*stream*/) {
  RegisterIfTrackLink();
  return true;
}

void ZLIST::UpdateBounds() {
  m_pBaseGeom->m_vCenter = {0.0f, 0.0f, 0.0f};
  m_pBaseGeom->m_vSize = {0.0f, 0.0f, 0.0f};
  m_pBaseGeom->m_fRadius = 0.0f;
}

bool ZLIST::ReceiveMessage(std::uint32_t message, std::uint32_t data, ZGEOM* sender) {
  const ZGEOMREF self = GetRefFromGeom(this);
  if (!HandleMessage(message, data, sender)) return false;
  if (GetGeomFromRef(self) != this) return false;
  for (ZGEOMREF ref : Members(m_pRefs)) {
    if (ZGEOM* member = GetGeomFromRef(ref)) member->ReceiveMessage(message, data, sender);
  }
  return true;
}

bool ZLIST::IntersectsSphere(const ZVec3& center, float radius) {
  for (ZGEOMREF ref : Members(m_pRefs)) {
    ZGEOM* member = GetGeomFromRef(ref);
    if (member && member->IntersectsSphere(center, radius)) return true;
  }
  return false;
}

void ZLIST::SendToAll(std::uint32_t message, std::uint32_t data) {
  for (ZGEOMREF ref : Members(m_pRefs)) {
    if (ZGEOM* member = GetGeomFromRef(ref)) member->HandleMessage(message, data, nullptr);
  }
}

void ZLIST::AddRef(ZGEOMREF ref) {
  if (!m_pRefs) m_pRefs = ZNEW REFTAB(32, 0);
  if (!m_pRefs->Contains(RefWord(ref))) m_pRefs->Add(RefWord(ref));
}

void ZLIST::RemoveRef(ZGEOMREF ref) {
  if (m_pRefs) m_pRefs->Remove(RefWord(ref));
}

ZGEOMREF ZLIST::GetRefAt(int index) const {
  if (!m_pRefs || index < 0 || index >= m_pRefs->GetCount()) return 0;
  return ZGEOMREF(m_pRefs->GetAt(index));
}

int ZLIST::GetCount() const { return m_pRefs ? m_pRefs->GetCount() : 0; }

void ZLIST::GetRefs(REFTAB& out) const {
  for (ZGEOMREF ref : Members(m_pRefs)) out.Add(RefWord(ref));
}

void ZLIST::SetRefs(REFTAB& refs) {
  if (m_pRefs) ZDelete(m_pRefs);
  m_pRefs = ZNEW REFTAB(32, 0);
  for (ZGEOMREF ref : Members(&refs)) {
    if (GetGeomFromRef(ref) && !m_pRefs->Contains(RefWord(ref))) m_pRefs->Add(RefWord(ref));
  }
}

// --- ZPATHGROUP

ZPATHGROUP::ZPATHGROUP() : m_pOwnedGeoms(ZNEW REFTAB(8, 0)) {}

ZPATHGROUP::~ZPATHGROUP() {
  ClearOwnedGeoms();
  ZDelete(m_pOwnedGeoms);
  m_pOwnedGeoms = nullptr;
}

void ZPATHGROUP::OnInitStage0() { SetHidden(true); }

void ZPATHGROUP::ClearOwnedGeoms() {
  const std::vector<ZGEOMREF> owned = Members(m_pOwnedGeoms);
  m_pOwnedGeoms->Clear();
  for (ZGEOMREF ref : owned) DeleteGeom(GetGeomFromRef(ref));
}

void ZPATHGROUP::AddOwnedGeom(ZGEOMREF ref) {
  if (!m_pOwnedGeoms->Contains(RefWord(ref))) m_pOwnedGeoms->Add(RefWord(ref));
}

int ZPATHGROUP::GetOwnedGeomCount() const { return m_pOwnedGeoms->GetCount(); }

}  // namespace vq
