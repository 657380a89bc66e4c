// The menu system's scene set-up: the view templates and fonts, the named values it publishes,
// the three level groups, the background group, the menu cameras and their render views, the
// 3D model slots and the menu's window manager. Bad scene data is logged (naming the menu
// group and the geom) and that part is left out; nothing aborts.
#include <cstdint>
#include <cstring>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/xmlinterface/system/IMenuSystemLinks.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"

namespace vq {

namespace {

ZMessageId s_CreateViews("CreateViews");

// One row per menu camera, read by OnStage1 at the index of its Camera value, so the rows and that
// enum must change together. The hidden field counts only in a row with ownRoot set, because
// OnStage1 is done with the other cameras before it looks at it.
struct MenuCameraInfo {
  const char* name;
  int viewId;
  bool ownRoot;    // its parent group becomes its render root (group flag 0x400)
  bool hidden;     // hidden from the start
};

// In ZXMLGUISystem::Camera order.
constexpr MenuCameraInfo kMenuCameras[ZXMLGUISystem::kCameraCount] = {
    {"BackgroundCam", 2, true, false}, {"MenuCam", 3, false, false}, {"DialogCam", 177, true, true},
    {"TRCCam", 178, true, true},       {"MouseCam", 179, true, true},
};
constexpr int kBackground3DViewId = 1;
constexpr std::int32_t kFirstModelSlotViewId = 133;
constexpr std::uint32_t kCameraRootGroupFlag = 0x400u;

// The level value holds a geom reference as a plain integer. No scene, no such value and a
// reference of 0 all give null, so a caller cannot tell them apart.
ZGEOM* FindLevelGeom(const char* name) {
  ZSceneServices* scene = FindSceneServices();
  std::int32_t ref = 0;
  if (!scene || !scene->FindLevelInt(name, ref) || ref == 0) return nullptr;
  return GetGeomFromRef(ZGEOMREF(ref));
}

// Null passes through as null, so a look-up can be wrapped directly and one test covers both a
// missing geom and one of the wrong kind.
template <class T>
T* As(ZGEOM* geom) {
  return geom && geom->IsKindOf<T>() ? static_cast<T*>(geom) : nullptr;
}

// The menu's direct child of that exact name when it is a window group, else null.
ZWINGROUP* FindChildWinGroup(ZWINDOW* menu, const char* name) {
  // The first child of that name decides: if it is not a window group the result is null, even
  // when a later sibling of the same name is one.
  for (ZBaseGeom* child = menu->GetFirstChild(); child; child = child->GetNextSibling())
    if (std::strcmp(child->GetDisplayName(), name) == 0) return As<ZWINGROUP>(child->GetGeom());
  return nullptr;
}

}  // namespace

static constexpr ZSceneValue kZXMLGUISystemValueRows[] = {
    {"m_TemplateGroup", ZSceneValueType::kGeoms},
    {"m_FontGroup", ZSceneValueType::kGeoms},
};
const ZSceneValues ZXMLGUISystem::s_SceneValues{kZXMLGUISystemValueRows, std::size(kZXMLGUISystemValueRows)};

// An empty list clears the member to 0, and of several references the first is kept. False means
// the key is neither of the two or the elements did not convert, and then the member keeps its old
// value.
bool ZXMLGUISystem::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                  const std::vector<ZPackedItem>& elements) {
  ZGEOMREF* member = sceneprop::Is(stream, key, "m_TemplateGroup") ? &m_TemplateGroup
                     : sceneprop::Is(stream, key, "m_FontGroup")   ? &m_FontGroup
                                                                   : nullptr;
  std::vector<std::uint32_t> refs;
  if (!member || !sceneprop::AsGeomRefs(elements, refs, "ZXMLGUISystem")) return false;
  *member = refs.empty() ? 0 : refs.front();
  return true;
}

// Work that needs no menu window comes first, so a system without one still gets its view builder,
// published template group and registry link. The level groups come last because their views are
// made by the builder set here.
void ZXMLGUISystem::OnInit() {
  ZWINDOW* menu = GetOwnerGeom();
  const char* menuName = menu ? menu->GetName() : "(none)";
  ZGROUP* templates = As<ZGROUP>(GetGeomFromRef(m_TemplateGroup));
  ZGROUP* fonts = As<ZGROUP>(GetGeomFromRef(m_FontGroup));
  if (!m_pOwnedViewBuilder) m_pOwnedViewBuilder = std::make_unique<ZMenuViewBuilder>();
  // This replaces a builder lent earlier through SetViewBuilder; one lent after set-up stays in
  // use.
  m_pViewBuilder = m_pOwnedViewBuilder.get();
  if (!templates || !fonts)
    Log("Menu %s: its %s group is missing or not a group; menu windows show no views", menuName,
        templates ? "font" : "template");
  else
    m_pViewBuilder->FindTemplates(templates, fonts);

  ZSceneServices* scene = FindSceneServices();
  if (scene) scene->SetLevelRef("rResourceGroup", m_TemplateGroup);
  if (templates) templates->SetHidden(true);

  if (m_pElements) m_pElements->SetGUISystem(this);
  if (ZWINDOWS* manager = GetWindowManager()) manager->SetMouseEnabled(false);
  if (IMenuSystemLinks* links = FindMenuSystemLinks()) links->SetWorldPaused(false);

  // Set before the test for a menu, so that after the early return the levels have no group and
  // refuse windows, instead of showing them as a system outside a scene does.
  m_bSetUp = true;
  if (!menu) {
    Log("Menu system: it is attached to no menu window");
    return;
  }
  ZWINGROUP* dialog = FindChildWinGroup(menu, "Dialog");
  ZWINGROUP* trc = FindChildWinGroup(menu, "TRC");
  if (!dialog) Log("Menu %s: it has no \"Dialog\" window group; dialogs cannot open", menuName);
  // The menu window itself serves as the group of level 0, while the dialog and TRC levels use its
  // child groups. A child that was not found leaves its level's group null.
  m_Levels[kLevelMenu].group = m_pViewBuilder->CreateGroupView(menu);
  if (dialog) m_Levels[kLevelDialog].group = m_pViewBuilder->CreateGroupView(dialog);
  if (trc) m_Levels[kLevelTRC].group = m_pViewBuilder->CreateGroupView(trc);

  if (ZWINGROUP* background = FindChildWinGroup(menu, "Background"))
    m_pViewBuilder->SetBackgroundGroup(background);
  else
    Log("Menu %s: its \"Background\" is missing or not a window group; windows show no background", menuName);

  if (scene) scene->SetLevelRef("rMenu", GetRefFromGeom(menu));
}

// The 3D background is settled before the camera loop, since the loop reads m_b3DBackground to
// decide whether BackgroundCam starts hidden. Without a renderer the cameras are still recorded
// and set up, but get no render view.
void ZXMLGUISystem::OnStage1() {
  ZWINDOW* menu = GetOwnerGeom();
  const char* menuName = menu ? menu->GetName() : "(none)";
  if (ZWINDOWS* manager = GetWindowManager()) manager->DisableGeomUpdate(kEventFrameUpdate);

  ZRender* render = GetCurrentRender();
  m_b3DBackground = false;
  std::int32_t exists = 0;
  ZSceneServices* scene = FindSceneServices();
  // A nonzero value is enough to turn the 3D background on; the "3dBackgroundCam" geom is then
  // neither looked up nor given a view here.
  if (scene && scene->FindLevelInt("3dBackgroundCamExists", exists) && exists != 0) {
    m_b3DBackground = true;
  } else if (ZGEOM* geom = FindLevelGeom("3dBackgroundCam")) {
    if (ZCAMERA* camera = As<ZCAMERA>(geom)) {
      if (render) render->AddCamera(camera, kBackground3DViewId, 0.0f);
      camera->Activate();
      m_b3DBackground = true;
    } else {
      Log("Menu %s: \"3dBackgroundCam\" (%s) is not a camera; there is no 3D background", menuName, geom->GetName());
    }
  }

  for (int i = 0; i < kCameraCount; ++i) {
    const MenuCameraInfo& info = kMenuCameras[i];
    // Cleared first, so a camera that is missing or of the wrong kind leaves 0 in its slot and not
    // a reference from an earlier run.
    m_Cameras[i] = 0;
    ZGEOM* geom = FindLevelGeom(info.name);
    if (!geom) continue;
    ZCAMERA* camera = As<ZCAMERA>(geom);
    if (!camera) {
      Log("Menu %s: \"%s\" (%s) is not a camera; it is left out", menuName, info.name, geom->GetName());
      continue;
    }
    m_Cameras[i] = GetRefFromGeom(camera);
    if (render) render->AddCamera(camera, info.viewId, 0.0f);
    camera->Deactivate();
    // MenuCam is the one row that stops here: it keeps the render root it has and is neither
    // excluded nor hidden.
    if (!info.ownRoot) continue;
    ZBaseGeom* parentRecord = camera->GetBaseGeom()->GetParent();
    // When the parent is not a group the camera keeps its render root, but the steps after this
    // block still apply to it.
    if (ZGROUP* parent = parentRecord ? As<ZGROUP>(parentRecord->GetGeom()) : nullptr) {
      parent->ChangeGroupFlags(kCameraRootGroupFlag, 0);
      camera->SetRenderRoot(GetRefFromGeom(parent));
    }
    camera->GetBaseGeom()->ChangeFlags(kGeomExcluded, 0);
    // For example, BackgroundCam (index 0, hidden false) is hidden here only when there is a 3D
    // background, whereas DialogCam, TRCCam and MouseCam are hidden in both cases.
    if (info.hidden || (i == kBackgroundCam && m_b3DBackground)) camera->SetHidden(true);
  }

  // The builder is null when OnInit has not run and no caller has lent one.
  if (m_pViewBuilder) m_pViewBuilder->SetUpModelSlots(kFirstModelSlotViewId);

  if (ZGEOM* geom = FindLevelGeom("MenuZWindows")) {
    if (ZWINDOWS* windows = As<ZWINDOWS>(geom))
      windows->SetNoClear(false);
    else
      Log("Menu %s: \"MenuZWindows\" (%s) is not a window manager", menuName, geom->GetName());
  }
}

int ZXMLGUISystem::OnGeomMessage(std::uint16_t message, std::uint32_t data) {
  // Message 0 is turned away first, so it cannot match even if the id of "CreateViews" were 0.
  if (message == 0 || message != s_CreateViews.Id()) return 0;
  // Only the low byte counts: data 0x0100 clears the flag, 0x0101 sets it.
  m_bShowBackground = (data & 0xFFu) != 0;
  return 1;
}

// Acts on BackgroundCam alone and leaves the 3D background camera as it is; without a
// BackgroundCam it does nothing.
void ZXMLGUISystem::SetBackgroundVisible(bool visible) {
  if (ZCAMERA* camera = GetCamera(kBackgroundCam)) camera->SetHidden(!visible);
}

// Reads the geom's own hidden flag, not m_bShowBackground, so the two can differ. A menu without a
// BackgroundCam reports false.
bool ZXMLGUISystem::IsBackgroundVisible() const {
  ZCAMERA* camera = GetCamera(kBackgroundCam);
  return camera && (camera->GetBaseGeom()->GetFlags() & kGeomHidden) == 0;
}

}  // namespace vq
