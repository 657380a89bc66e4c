/*
 * Shows and hides a window and keeps the manager's focus in step with that. Activation and
 * deactivation events arrive in HandleInput and end in SetHidden, which gives the focus to the
 * default control or releases one held inside the window. The manager is looked up afresh through
 * GetWindowManager each time, so the code copes with there being none. OnInitStage1 ties the
 * window to its manager and sets the first focus.
 */
#include "engine/zwindows/windows/ZWINDOW.h"

#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/manager/ZWindowEvent.h"
#include "engine/zwindows/windows/ZWindowProperties.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZWINDOW(::vq::ZWINDOW::kClassConstant,
                        ZGeomClassInfo("ZWINDOW", sizeof(::vq::ZWINDOW), "ZWINGROUP", ::vq::ZWINDOW::kClassConstant)
                            .WithSceneValues(::vq::ZWINDOW::s_SceneValues),
                        &CreateGeomOfClass<::vq::ZWINDOW>);
}  // namespace geomclass

ZGeomClassEntry& ZWINDOW::StaticClassEntry() { return geomclass::ZWINDOW; }

namespace zwindow {

constexpr const char* kManagerName = "rWindows";

// The kind check has to come before the cast, as a reference from scene data may name any geom; a
// null geom or another kind gives null.
ZWINDOWS* AsManager(ZGEOM* geom) {
  return geom && geom->IsKindOf<ZWINDOWS>() ? static_cast<ZWINDOWS*>(geom) : nullptr;
}

}  // namespace zwindow

const RTP::cDescriptor* ZWINDOW::GetPropertyDescriptor() const {
  using winprops::kScene;
  constexpr auto kFocus = &winprops::IntField<ZWINDOW, ZGEOMREF, &ZWINDOW::m_DefaultFocus>;
  constexpr auto kWindows = &winprops::IntField<ZWINDOW, ZGEOMREF, &ZWINDOW::m_WindowsRef>;
  static const RTP::cProperty kProperties[] = {
      {"m_DefaultFocus", kScene, 0, kFocus, kFocus},
      {"m_WindowsRef", kScene, 0, kWindows, kWindows},
  };
  // Chained to the group's descriptor, so the inherited properties stay reachable. Being static,
  // the table is built once and shared by all windows.
  static const RTP::cDescriptor kDescriptor{ZWINGROUP::GetPropertyDescriptor(), kProperties,
                                            int(std::size(kProperties))};
  return &kDescriptor;
}

static constexpr ZSceneValue kZWINDOWValueRows[] = {
    {"m_DefaultFocus", ZSceneValueType::kGeoms},
    {"m_WindowsRef", ZSceneValueType::kGeoms},
};
const ZSceneValues ZWINDOW::s_SceneValues{kZWINDOWValueRows, std::size(kZWINDOWValueRows)};

bool ZWINDOW::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  // An unknown key leaves member null and is answered with false. The value arrives as a list
  // although the member holds a single reference: an empty list stores 0, and of several only the
  // first is kept. A list that cannot be converted leaves the member unchanged.
  ZGEOMREF* member = sceneprop::Is(stream, key, "m_DefaultFocus") ? &m_DefaultFocus
                     : sceneprop::Is(stream, key, "m_WindowsRef") ? &m_WindowsRef
                                                                  : nullptr;
  std::vector<std::uint32_t> refs;
  if (!member || !sceneprop::AsGeomRefs(elements, refs, GetName())) return false;
  *member = refs.empty() ? 0 : refs.front();
  return true;
}

ZWINDOWS* ZWINDOW::GetWindowManager() {
  // A reference that is set decides the matter: if it does not lead to a window manager the result
  // is null, with no fall back to the level value.
  if (m_WindowsRef) return zwindow::AsManager(GetGeomFromRef(m_WindowsRef));
  ZSceneServices* scene = FindSceneServices();
  std::int32_t named = 0;
  if (!scene || !scene->FindLevelInt(zwindow::kManagerName, named) || named == 0) return nullptr;
  return zwindow::AsManager(GetGeomFromRef(ZGEOMREF(named)));
}

bool ZWINDOW::Contains(const ZGEOM* geom) const {
  // Climbs from the geom's base geom towards the root, so the window contains itself. A null geom,
  // or one without a base geom, gives false.
  for (const ZBaseGeom* r = geom ? geom->GetBaseGeom() : nullptr; r; r = r->GetParent())
    if (r == m_pBaseGeom) return true;
  return false;
}

bool ZWINDOW::HandleInput(ZWindowEvent& event) {
  if (event.kind == kWinEventWindowActivated) return OnActivated(event.data1, event.data2 != 0);
  if (event.kind == kWinEventWindowDeactivated) return OnDeactivated(event.data1, event.data2 != 0);
  return false;
}

// The focus needs no handling here, because SetHidden(false) passes it to the default control.
bool ZWINDOW::OnActivated(std::uint64_t /*other*/, bool /*fromStack*/) {
  SetHidden(false);
  return false;
}

bool ZWINDOW::OnDeactivated(std::uint64_t /*other*/, bool /*fromStack*/) {
  if (ZWINDOWS* manager = GetWindowManager()) {
    ZGEOM* focus = manager->GetFocus();
    // Released with false before the window hides. In the other order SetHidden would find the
    // focus still inside and release it with true, which moves it on to another control.
    if (focus && Contains(focus)) manager->ReleaseFocus(focus, false);
  }
  SetHidden(true);
  return false;
}

void ZWINDOW::SetHidden(bool on) {
  // The group's state changes even when there is no manager; only the focus work below depends on
  // one.
  ZWINGROUP::SetHidden(on);
  ZWINDOWS* manager = GetWindowManager();
  if (!manager) return;
  if (on) {
    // Hidden first, so that the next control found lies outside the window.
    ZGEOM* focus = manager->GetFocus();
    if (focus && Contains(focus)) manager->ReleaseFocus(focus, true);
  } else if (ZGEOM* control = GetDefaultFocus()) {
    manager->SetFocus(control);
  }
}

void ZWINDOW::OnInitStage1() {
  ZWINGROUP::OnInitStage1();
  ZWINDOWS* manager = GetWindowManager();
  if (!manager) {
    Log("Window %s: no window manager in the scene; the window removes itself", GetName());
    // Returning at once matters, since the rest of the stage uses the manager.
    LeaveAfterInitStage();
    return;
  }
  ZBaseGeom* parent = m_pBaseGeom->GetParent();
  ZGEOM* parentGeom = parent ? parent->GetGeom() : nullptr;
  // A window already held by a window group stays where it is; any other parent, or none, puts it
  // under the manager. The base geom must exist by this stage, as it is used without a test.
  if (!parentGeom || !parentGeom->IsKindOf<ZWINGROUP>()) manager->AddChild(m_pBaseGeom, 0);
  ZGEOM* control = GetDefaultFocus();
  // A window that starts hidden must not take the focus; SetHidden(false) gives it later.
  if (control && !(m_pBaseGeom->m_Flags & kGeomHidden)) manager->SetFocus(control);
}

ZGEOM* ZWINDOW::GetDefaultFocus() const { return GetGeomFromRef(m_DefaultFocus); }

void ZWINDOW::SetDefaultFocus(ZGEOM* control) { m_DefaultFocus = GetRefFromGeom(control); }

}  // namespace vq
