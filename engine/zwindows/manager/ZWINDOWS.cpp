/*
 * Runs the windows of a menu scene: it keeps the focus, the window stack, the pointer and the pick
 * cameras, and turns input into window events. OnFrameUpdate drives the frame: keys go out to the
 * focus, the mouse moves the pointer, UpdatePointerControls finds the control below it and calls
 * its hover, press and release operations, and the pulse fades objects of the focused control.
 * SendEvent offers an event to the listeners first, then to the target and its parent groups.
 * Receivers may delete geoms, so these are held as references and resolved again after events.
 */
#include "engine/zwindows/manager/ZWINDOWS.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/config/CConfiguration.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CSharedCom.h"
#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/controls/ZCONTROL.h"
#include "engine/zwindows/controls/ZSlider.h"
#include "engine/zwindows/manager/ZWindowEvent.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "engine/zwindows/text/ZCHAROBJ.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZWINDOWS(::vq::ZWINDOWS::kClassConstant,
                         ZGeomClassInfo("ZWINDOWS", sizeof(::vq::ZWINDOWS), "ZWINGROUP",
                                        ::vq::ZWINDOWS::kClassConstant)
                             .WithSceneValues(::vq::ZWINDOWS::s_SceneValues),
                         &CreateGeomOfClass<::vq::ZWINDOWS>);
}  // namespace geomclass

ZGeomClassEntry& ZWINDOWS::StaticClassEntry() { return geomclass::ZWINDOWS; }

// Shared by all managers: 1 asks for the camera on, 0 for off, -1 means nothing is pending. It
// starts at 1, so the first frame update switches the camera on.
int ZWINDOWS::s_nCameraSwitchRequest = 1;

namespace {

constexpr const char* kManagerName = "rWindows";
constexpr std::uint32_t kSceneChannel = 1u << 0;
// The group flag the manager sets on itself, and the record flags its camera gains.
constexpr std::uint32_t kManagerGroupFlag = 0x400u;
constexpr std::uint32_t kCameraRecordFlags = 0x210000u;
// The camera's flag word bit for clearing, and its render modes.
constexpr std::uint32_t kCameraClearFlag = 0x8000u;
constexpr std::int32_t kClearModeNone = 0;
constexpr std::int32_t kClearModeOverlay = 5;

// The cast is unchecked, so the accessors built on it may be used with a ZWINDOWS only.
ZWINDOWS* AsWindows(ZSerializableBase* object) { return static_cast<ZWINDOWS*>(static_cast<RTP::cBase*>(object)); }

// A loaded camera reference becomes the manager's camera and a pick camera; anything but a
// camera is logged and leaves the manager without picking.
void TakeCamera(ZWINDOWS* w, ZGEOMREF ref) {
  // Stored before the check, so a reference to something else stays in m_Camera; GetCamera tests
  // the class again and answers null for it.
  w->m_Camera = ref;
  ZGEOM* geom = GetGeomFromRef(ref);
  if (!geom || !geom->IsKindOf<ZCAMERA>()) {
    Log("Window manager %s: its camera (reference 0x%X) is not a camera; it picks nothing", w->GetName(),
        unsigned(ref));
    return;
  }
  w->AddCamera(static_cast<ZCAMERA*>(geom));
}

// The camera accessor: the camera's reference.
void CameraField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZWINDOWS* w = AsWindows(object);
  std::int32_t ref = std::int32_t(w->m_Camera);
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldInt)) stream->SerializeInt(ref);
  stream->EndField(kFieldInt);
  // A writing stream is finished here. A reading one goes on to TakeCamera, so that m_Camera and
  // the pick list m_Cameras are filled together.
  if (stream->IsWriting()) return;
  TakeCamera(w, ZGEOMREF(ref));
}

// The attached geom's reference, taken over without deleting the previous one.
void AttachedField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZWINDOWS* w = AsWindows(object);
  std::int32_t ref = std::int32_t(w->m_Attached);
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldInt)) stream->SerializeInt(ref);
  stream->EndField(kFieldInt);
  if (!stream->IsWriting()) w->m_Attached = ZGEOMREF(ref);
}

// Looks at the direct parent only. Null when that is no window group, which is where
// BubbleToTarget stops climbing.
ZWINGROUP* ParentWinGroup(ZGEOM* geom) {
  ZBaseGeom* parent = geom->GetBaseGeom()->GetParent();
  ZGEOM* g = parent ? parent->GetGeom() : nullptr;
  return g && g->IsKindOf<ZWINGROUP>() ? static_cast<ZWINGROUP*>(g) : nullptr;
}

// The window objects below a geom whose flags say they pulse with the focus, in tree order,
// until the visitor answers false.
template <class Visit>
void ForEachPulsing(ZGEOM* control, Visit&& visit) {
  // The walk starts at the control's own record and steps on before the first look, so the control
  // itself is not visited.
  ZBaseGeom* record = control->GetBaseGeom();
  control->NextDescendant(record);
  while (record) {
    ZGEOM* g = record->GetGeom();
    if (g && g->IsKindOf<ZWINOBJ>() && (static_cast<ZWINOBJ*>(g)->m_nWinFlags & kWinObjPulses)) {
      if (!visit(static_cast<ZWINOBJ*>(g))) return;
    }
    control->NextDescendant(record);
  }
}

// Only buttons and sliders pulse while they have the focus.
bool PulsesWithFocus(const ZGEOM* control) { return control->IsKindOf<ZBUTTON>() || control->IsKindOf<ZSlider>(); }

}  // namespace

// --- Life

ZWINDOWS::ZWINDOWS() {
  if (ZSceneServices* scene = FindSceneServices()) scene->SetLevelRef(kManagerName, m_SelfRef);
}

ZWINDOWS::~ZWINDOWS() {
  ZSceneServices* scene = FindSceneServices();
  std::int32_t named = 0;
  // Another manager may have taken the name since, so the entry is removed only while it still
  // refers to this one.
  if (scene && scene->FindLevelInt(kManagerName, named) && ZGEOMREF(named) == m_SelfRef) {
    if (CSharedCom* values = scene->GetLevelValues()) values->Remove(kManagerName, 0);
  }
}

const RTP::cDescriptor* ZWINDOWS::GetPropertyDescriptor() const {
  using eventsave::OffsetOf;
  // Camera and Attached carry offset 0 because their accessors work on the whole object and pick
  // the member themselves.
  static const RTP::cProperty kProperties[] = {
      {"m_Pointer", kSceneChannel, OffsetOf(&ZWINDOWS::m_Pointer), &eventsave::IntHandler, &eventsave::IntHandler},
      {"m_bCameraClearMode", kSceneChannel, OffsetOf(&ZWINDOWS::m_bCameraClearMode), &eventsave::BoolHandler,
       &eventsave::BoolHandler},
      {"m_bNoClear", kSceneChannel, OffsetOf(&ZWINDOWS::m_bNoClear), &eventsave::BoolHandler,
       &eventsave::BoolHandler},
      {"Camera", kSceneChannel, 0, &CameraField, &CameraField},
      {"Attached", kSceneChannel, 0, &AttachedField, &AttachedField},
  };
  static const RTP::cDescriptor kDescriptor{ZWINGROUP::GetPropertyDescriptor(), kProperties,
                                            int(std::size(kProperties))};
  return &kDescriptor;
}

static constexpr ZSceneValue kZWINDOWSValueRows[] = {{"Camera", ZSceneValueType::kGeoms},
                                                     {"m_Pointer", ZSceneValueType::kGeoms}};
const ZSceneValues ZWINDOWS::s_SceneValues{kZWINDOWSValueRows, std::size(kZWINDOWSValueRows)};

bool ZWINDOWS::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  const bool camera = sceneprop::Is(stream, key, "Camera");
  if (!camera && !sceneprop::Is(stream, key, "m_Pointer")) return false;
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, GetName())) return false;
  // Both values are lists of geoms, but only the first entry counts; an empty list gives reference
  // 0, meaning none.
  const ZGEOMREF ref = refs.empty() ? 0 : ZGEOMREF(refs.front());
  if (camera) {
    TakeCamera(this, ref);
  } else {
    m_Pointer = ref;
  }
  return true;
}

void ZWINDOWS::OnInitStage0() {
  ChangeGroupFlags(kManagerGroupFlag, 0);
  ApplyCameraClear(true);
  m_vMousePos = ZVec2{0.0f, 0.0f};
  m_vMouseDelta = ZVec2{0.0f, 0.0f};
  // Lies outside the range PickAt clamps to, so the first pick sees a changed position and places
  // the pointer geom.
  m_vLastPickPos = ZVec2{-1.0f, -1.0f};
  m_Hover = m_Pressed = m_Focus = 0;
  ZWINGROUP::OnInitStage0();
  if (IsLeavingAfterInitStage()) return;
  EnableGeomUpdate(kUpdateFlags);
  if (ZCAMERA* camera = GetCamera()) {
    camera->SetRenderRoot(m_SelfRef);
    // Only those bits are passed that the camera's record does not have yet.
    camera->GetBaseGeom()->ChangeFlags(kCameraRecordFlags & ~camera->GetBaseGeom()->m_Flags, 0);
  } else {
    Log("Window manager %s: no camera draws it; nothing can be picked", GetName());
  }
  // These defaults stay in force when there is no system or no configuration; a configured speed
  // is clamped to the allowed range.
  float speed = 1.0f;
  bool useMouse = true;
  if (CConfiguration* settings = g_pSys ? g_pSys->GetConfiguration() : nullptr) {
    speed = std::clamp(settings->GetFloat("MouseSpeed", 1.0f), CConfiguration::kMinMouseSpeed,
                       CConfiguration::kMaxMouseSpeed);
    useMouse = settings->GetBool("UseMouse", true);
  }
  SetMouseSpeed(speed);
  SetMouseEnabled(useMouse);
}

// Settings and cameras are copied; focus, listeners, window stack and m_Attached are not taken
// over here. SetAttached deletes the geom it replaces, so with a shared reference one manager
// could delete the geom of the other.
void ZWINDOWS::CopyFrom(ZGEOM* other) {
  ZWINGROUP::CopyFrom(other);
  if (!other || !other->IsKindOf<ZWINDOWS>()) return;
  const ZWINDOWS* o = static_cast<const ZWINDOWS*>(other);
  m_Pointer = o->m_Pointer;
  m_bCameraClearMode = o->m_bCameraClearMode;
  m_bNoClear = o->m_bNoClear;
  m_fMouseSpeed = o->m_fMouseSpeed;
  m_fWidthScale = o->m_fWidthScale;
  m_Camera = o->m_Camera;
  m_Cameras = o->m_Cameras;
}

ZCAMERA* ZWINDOWS::GetCamera() const {
  ZGEOM* geom = GetGeomFromRef(m_Camera);
  return geom && geom->IsKindOf<ZCAMERA>() ? static_cast<ZCAMERA*>(geom) : nullptr;
}

// --- Events

bool ZWINDOWS::SendEvent(std::uint32_t kind, std::uint64_t data1, std::uint64_t data2, ZGEOM* target) {
  ZWindowEvent record;
  record.target = GetRefFromGeom(target);
  record.kind = kind;
  record.data1 = data1;
  record.data2 = data2;
  // A listener that answers true ends the event, and the target does not see it. Events without a
  // target, and kinds above kWinEventLastTargeted, go to the listeners alone.
  if (DispatchToListeners(record)) return true;
  if (!target || kind > kWinEventLastTargeted) return false;
  // A listener may have deleted the target.
  target = GetGeomFromRef(record.target);
  return target && BubbleToTarget(record, target);
}

bool ZWINDOWS::BubbleToTarget(ZWindowEvent& record, ZGEOM* target) {
  ZGEOMREF ref = GetRefFromGeom(target);
  while (ZGEOM* geom = GetGeomFromRef(ref)) {
    // Cleared for each receiver, so that a mark left by one that declined does not reach the next.
    record.handled = false;
    if (SendWindowEvent(geom, record)) return true;
    // The receiver may have deleted itself; its parent is then out of reach.
    geom = GetGeomFromRef(ref);
    ZWINGROUP* parent = geom ? ParentWinGroup(geom) : nullptr;
    ref = GetRefFromGeom(parent);
  }
  return false;
}

bool ZWINDOWS::DispatchToListeners(ZWindowEvent& record) {
  ZGEOMREF listeners[ZWindowListeners::kMaxPerEvent];
  // The references are collected into a local array first, so a receiver may add or remove
  // listeners without disturbing the loop. One removed during the loop still gets this event if
  // its geom exists.
  const int count = m_Listeners.Collect(record.kind, record.data1, listeners);
  for (int i = 0; i < count; ++i) {
    ZGEOM* geom = GetGeomFromRef(listeners[i]);
    if (!geom) continue;
    record.handled = false;
    if (SendWindowEvent(geom, record)) return true;
  }
  return false;
}

void ZWINDOWS::ApplyPendingCameraSwitch() {
  if (s_nCameraSwitchRequest == 1 || s_nCameraSwitchRequest == 0) {
    m_bCameraActive = s_nCameraSwitchRequest == 1;
    if (ZCAMERA* camera = GetCamera()) m_bCameraActive ? camera->Activate() : camera->Deactivate();
  }
  // The request is used up by the first manager that updates, even if that one has no camera.
  s_nCameraSwitchRequest = -1;
}

// --- Focus

ZGEOM* ZWINDOWS::GetFocus() const { return GetGeomFromRef(m_Focus); }

void ZWINDOWS::SetFocus(ZGEOM* control) {
  // A focused geom that has been deleted counts as reference 0, so no receiver is handed a dead
  // reference as the old focus.
  const ZGEOMREF oldRef = GetGeomFromRef(m_Focus) ? m_Focus : 0;
  const ZGEOMREF newRef = GetRefFromGeom(control);
  if (oldRef == newRef) return;
  m_fPulsePhase = 1.0f;
  // Must come before SaveAlphas below, which overwrites the list; otherwise the old control's
  // objects would keep whatever alpha the pulse had reached.
  RestoreSavedAlphas();
  if (ZGEOM* old = GetGeomFromRef(oldRef)) SendEvent(kWinEventFocusLost, newRef, 0, old);
  if (ZGEOM* now = GetGeomFromRef(newRef)) SendEvent(kWinEventFocusGained, oldRef, 0, now);
  // Set after both events, so their receivers still find the old focus in GetFocus. Either of them
  // may delete the new control, and the focus is then 0.
  m_Focus = GetGeomFromRef(newRef) ? newRef : 0;
  if (ZGEOM* now = GetGeomFromRef(m_Focus)) SaveAlphas(now);
  SendEvent(kWinEventFocusChanged, oldRef, m_Focus, nullptr);
}

void ZWINDOWS::ReleaseFocus(ZGEOM* control, bool moveNext) {
  if (!control || GetRefFromGeom(control) != m_Focus) return;
  if (moveNext) {
    ZCONTROL* c = ZCONTROL::AsControl(control);
    // FindNextFocus(0) asks for a neighbour in any direction; a geom that is no control has none,
    // and the focus becomes empty.
    SetFocus(c ? c->FindNextFocus(0) : nullptr);
    return;
  }
  RestoreSavedAlphas();
  // Here the focus is cleared before the events go out, unlike in SetFocus, so their receivers
  // already find none.
  m_Focus = 0;
  SendEvent(kWinEventFocusLost, 0, 0, control);
  SendEvent(kWinEventFocusChanged, 0, 0, nullptr);
}

void ZWINDOWS::RestoreSavedAlphas() {
  for (int i = 0; i < m_nSavedAlphas; ++i) {
    ZGEOM* g = GetGeomFromRef(m_SavedAlphaObjects[i]);
    if (g && g->IsKindOf<ZWINOBJ>()) static_cast<ZWINOBJ*>(g)->SetAlpha(m_SavedAlphas[i]);
  }
  m_nSavedAlphas = 0;
}

void ZWINDOWS::SaveAlphas(ZGEOM* control) {
  m_nSavedAlphas = 0;
  ForEachPulsing(control, [this](ZWINOBJ* obj) {
    m_SavedAlphaObjects[m_nSavedAlphas] = GetRefFromGeom(obj);
    m_SavedAlphas[m_nSavedAlphas] = obj->m_nAlpha;
    // The count is raised before the comparison, so the walk ends as soon as kMaxPulsing entries
    // are stored and the arrays cannot overrun. Further objects are left out of the pulse.
    return ++m_nSavedAlphas < kMaxPulsing;
  });
}

// --- Window stack

void ZWINDOWS::PushWindowByRef(ZGEOMREF ref) {
  ZGEOM* window = GetGeomFromRef(ref);
  // PushWindow does not test the class itself, so a wrong reference has to be caught here.
  if (!window || !IsGeomOfClassNamed(window, "ZWINDOW")) {
    Log("Window manager %s: only a window can be pushed (reference 0x%X is none); ignored", GetName(),
        unsigned(ref));
    return;
  }
  PushWindow(window);
}

void ZWINDOWS::PushWindow(ZGEOM* window) {
  const ZGEOMREF ref = GetRefFromGeom(window);
  if (!ref) return;
  ZGEOMREF previous = 0;
  // The front of the list is the top of the stack. Entries whose geom is gone are passed over:
  // with a dead entry, A and B, the window to deactivate is A.
  for (ZGEOMREF r : m_WindowStack) {
    if (GetGeomFromRef(r)) {
      previous = r;
      break;
    }
  }
  if (ZGEOM* top = GetGeomFromRef(previous)) SendEvent(kWinEventWindowDeactivated, ref, 0, top);
  m_WindowStack.insert(m_WindowStack.begin(), ref);
  // The second value tells a push from a pop. On a push the covered window gets 0 and the new one
  // 1; in PopWindow the leaving window gets 1 and the uncovered one 0.
  if (ZGEOM* w = GetGeomFromRef(ref)) SendEvent(kWinEventWindowActivated, previous, 1, w);
  // A different window may now lie under a pointer that has not moved, and without a request
  // UpdatePick would return its previous result.
  RequestPick();
}

void ZWINDOWS::PopWindow() {
  ZGEOMREF top = 0, below = 0;
  for (ZGEOMREF r : m_WindowStack) {
    if (!GetGeomFromRef(r)) continue;
    if (!top) {
      top = r;
    } else {
      below = r;
      break;
    }
  }
  if (ZGEOM* t = GetGeomFromRef(top)) SendEvent(kWinEventWindowDeactivated, below, 1, t);
  if (ZGEOM* b = GetGeomFromRef(below)) SendEvent(kWinEventWindowActivated, top, 0, b);
  RequestPick();
}

// --- Pointer and picking

void ZWINDOWS::SetMouseEnabled(bool enabled) {
  ZGEOM* pointer = GetGeomFromRef(m_Pointer);
  if (!pointer) return;
  // The system's switch for window mouse input overrules the caller, so asking for the mouse can
  // still leave it off and the pointer hidden.
  m_bMouseEnabled = enabled && !(g_pSys && g_pSys->m_bWindowMouseInputDisabled);
  pointer->SetHidden(!m_bMouseEnabled);
}

ZGEOMREF ZWINDOWS::UpdatePick() {
  // The movement is taken and zeroed so that it counts once. A delta of (4, 0) at speed 1.5 moves
  // the position 6 pixels to the right.
  const ZVec2 delta = m_vMouseDelta;
  m_vMouseDelta = ZVec2{0.0f, 0.0f};
  m_vMousePos.x += delta.x * m_fMouseSpeed;
  m_vMousePos.y += delta.y * m_fMouseSpeed;
  const bool moved = delta.x != 0.0f || delta.y != 0.0f;
  // With no movement and no request the previous result stands, which saves walking the window
  // tree.
  if (!moved && !m_bPickRequested) return m_nLastPick;
  m_bPickRequested = false;
  return PickAt(m_vMousePos);
}

ZGEOMREF ZWINDOWS::PickAt(const ZVec2& position) {
  const float width = float(g_pSys ? g_pSys->m_iWidth : 640);
  const float height = float(g_pSys ? g_pSys->m_iHeight : 480);
  // The clamp lets NaN through, since every comparison with it is false; the two tests below turn
  // it into 0.
  ZVec2 p{std::clamp(position.x, 0.0f, width), std::clamp(position.y, 0.0f, height)};
  if (std::isnan(position.x)) p.x = 0.0f;
  if (std::isnan(position.y)) p.y = 0.0f;
  m_vMousePos = p;
  if (p.x != m_vLastPickPos.x || p.y != m_vLastPickPos.y) {
    m_vLastPickPos = p;
    if (ZGEOM* pointer = GetGeomFromRef(m_Pointer)) {
      const float margin = float(kPointerMargin);
      // Rounded to whole pixels and kept a margin away from the right and lower edges: 100.6
      // becomes 101. This concerns the drawn pointer alone; the pick below uses the unrounded
      // position.
      pointer->SetPosition(ZVec3{std::floor(std::min(p.x + 0.5f, width - margin)),
                                 std::floor(std::min(p.y + 0.5f, height - margin)), 1.0f});
    }
  }
  ZGEOMREF result = 0;
  // From the lowest priority to the highest, so that a later hit (a higher camera) wins.
  for (auto it = m_Cameras.rbegin(); it != m_Cameras.rend(); ++it) {
    ZGEOM* geom = GetGeomFromRef(*it);
    if (!geom || !geom->IsKindOf<ZCAMERA>()) continue;
    const ZCAMERA* camera = static_cast<const ZCAMERA*>(geom);
    // The viewport is given in fractions of the screen. On a 640 pixel wide screen, X 0.5 and W
    // 0.5 cover 320 up to but not including 640, and a pointer at 400 is handed to the hit test as
    // 80.
    const float x0 = camera->m_fViewX * width, y0 = camera->m_fViewY * height;
    const float x1 = x0 + camera->m_fViewW * width, y1 = y0 + camera->m_fViewH * height;
    if (!(p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1)) continue;
    // A pick root that resolves takes the place of the camera's own root, which confines picking
    // to that group.
    ZGEOM* root = GetGeomFromRef(m_PickRoot);
    if (!root) root = camera->GetRenderRoot();
    if (!root || !root->IsKindOf<ZWINGROUP>()) continue;
    ZWinPickRecord pick;
    pick.camera = *it;
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    if (static_cast<ZWINGROUP*>(root)->HitTestChildren(pick, ZVec3{p.x - x0, p.y - y0, 0.0f}, identity) &&
        pick.ref) {
      result = pick.ref;
    }
  }
  m_nLastPick = result;
  return result;
}

// --- Cameras

void ZWINDOWS::AddCamera(ZCAMERA* camera) {
  const ZGEOMREF ref = GetRefFromGeom(camera);
  if (!ref || std::find(m_Cameras.begin(), m_Cameras.end(), ref) != m_Cameras.end()) return;
  // Read once, on insertion: changing a camera's priority later does not move it in the list. In a
  // list of priorities 5, 3, 1 a new 3 goes just before the 1.
  const std::int32_t priority = camera->m_lRenderPriority;
  // Descending priority; a camera of equal priority goes behind those already there.
  auto at = std::find_if(m_Cameras.begin(), m_Cameras.end(), [priority](ZGEOMREF r) {
    const ZGEOM* g = GetGeomFromRef(r);
    return g && g->IsKindOf<ZCAMERA>() && static_cast<const ZCAMERA*>(g)->m_lRenderPriority < priority;
  });
  m_Cameras.insert(at, ref);
}

void ZWINDOWS::RemoveCamera(ZGEOMREF ref) {
  m_Cameras.erase(std::remove(m_Cameras.begin(), m_Cameras.end(), ref), m_Cameras.end());
}

void ZWINDOWS::ApplyCameraClear(bool enable) {
  ZCAMERA* camera = GetCamera();
  if (!camera) return;
  // m_bNoClear wins over the argument: when it is set, the mode is none and the clear flag goes
  // even if enable is true.
  camera->m_lViewMode = m_bNoClear ? kClearModeNone : kClearModeOverlay;
  if (enable && !m_bNoClear) {
    camera->m_lCameraFlags |= kCameraClearFlag;
  } else {
    camera->m_lCameraFlags &= ~kCameraClearFlag;
  }
}

bool ZWINDOWS::SetNoClear(bool noClear) {
  const bool old = m_bNoClear;
  m_bNoClear = noClear;
  ApplyCameraClear(true);
  // The former setting is returned so that a caller can put it back.
  return old;
}

void ZWINDOWS::SetClearColor(std::uint32_t rgb) {
  if (ZCAMERA* camera = GetCamera()) camera->SetClearColor(rgb);
}

void ZWINDOWS::SetClearColorRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Red goes to the highest of the three bytes: 0x12, 0x34, 0x56 become 0x123456.
  SetClearColor(std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b);
}

void ZWINDOWS::SetAttached(ZGEOM* geom) {
  const ZGEOMREF ref = GetRefFromGeom(geom);
  // Attaching another geom deletes the one attached before. If the new geom hangs below the old
  // one it goes too, so the reference is resolved once more before it is kept.
  if (ref != m_Attached) ZGEOM::DeleteGeom(GetGeomFromRef(m_Attached));
  m_Attached = GetGeomFromRef(ref) ? ref : 0;
}

ZGEOM* ZWINDOWS::GetAttached() const { return GetGeomFromRef(m_Attached); }

// --- Listeners

void ZWINDOWS::AddListener(std::uint32_t mask, std::int32_t key, ZGEOM* geom, float priority, bool keyFilter) {
  m_Listeners.Add(mask, key, GetRefFromGeom(geom), priority, keyFilter);
}

void ZWINDOWS::RemoveListener(std::uint32_t mask, std::int32_t key, ZGEOM* geom) {
  m_Listeners.Remove(mask, key, GetRefFromGeom(geom));
}

// --- The frame

void ZWINDOWS::OnFrameUpdate() {
  ApplyPendingCameraSwitch();
  m_Keys.Poll(m_KeyQueue);
  // The keyboard callback is wanted only while there is both a listener and a focused geom, and
  // this is decided anew each frame.
  m_Keys.SetKeyboardCallback(!m_Listeners.IsEmpty() && GetFocus() != nullptr, &m_KeyQueue);

  ZSysInput* input = g_pSysInput;
  ZInputDevice* mouse = input ? input->GetDeviceOfClass(kInputMouse, 0) : nullptr;
  if (mouse) {
    SetMouseDelta(mouse->GetAxisChange(0), mouse->GetAxisChange(1));
    m_bButton = mouse->IsDown(0) != 0;
  } else if (m_bMouseEnabled) {
    SetMouseEnabled(false);
    // SetMouseEnabled returns early when there is no pointer geom, so the flag is cleared here as
    // well; otherwise the pointer controls would go on being updated without a mouse.
    m_bMouseEnabled = false;
  }

  DeliverKeys();
  if (m_bMouseEnabled) UpdatePointerControls();
  if (m_bPulse) AdvancePulse();
}

void ZWINDOWS::DeliverKeys() {
  // Events are copied out first: a receiver may queue more (they wait for the next frame).
  const ZWindowsKeyQueue queue = m_KeyQueue;
  m_KeyQueue.Clear();
  for (int i = 0; i < queue.Count(); ++i) {
    const std::uint32_t e = queue.At(i);
    const bool pressed = (ZWindowsKeyQueue::Flags(e) & ZWindowsKeys::kKeyPressed) != 0;
    // The focus is looked up for each key, so when one key moves it, the next key in the same
    // frame goes to the new control.
    SendEvent(pressed ? kWinEventKeyDown : kWinEventKeyUp, std::uint64_t(ZWindowsKeyQueue::Code(e)), 0, GetFocus());
  }
}

ZCONTROL* ZWINDOWS::ControlOf(ZGEOM* geom) {
  // The search begins with the geom itself and ends at the nearest control above it.
  for (ZBaseGeom* r = geom ? geom->GetBaseGeom() : nullptr; r; r = r->GetParent()) {
    if (ZCONTROL* c = ZCONTROL::AsControl(r->GetGeom())) return c;
  }
  return nullptr;
}

ZCONTROL* ZWINDOWS::AsControl(ZGEOMREF ref) { return ZCONTROL::AsControl(GetGeomFromRef(ref)); }

void ZWINDOWS::UpdatePointerControls() {
  // Sent ahead of the pick, so the drag carries the position before this frame's movement is
  // added.
  if (ZCONTROL* pressed = AsControl(m_Pressed)) {
    SendEvent(kWinEventDrag, ZWindowEvent::FromFloat(m_vMousePos.x), ZWindowEvent::FromFloat(m_vMousePos.y), pressed);
  }
  ZGEOM* picked = GetGeomFromRef(UpdatePick());
  // The search for a control starts at the parent of the picked object, not at the object.
  ZBaseGeom* parent = picked ? picked->GetBaseGeom()->GetParent() : nullptr;
  ZCONTROL* under = ControlOf(parent ? parent->GetGeom() : nullptr);
  const ZGEOMREF underRef = GetRefFromGeom(under);
  // The operations below may delete controls: each is looked up again before it is used.
  ZCONTROL* hover = AsControl(m_Hover);
  ZCONTROL* pressed = AsControl(m_Pressed);

  if (m_bButton) {
    if (!under) {
      if (pressed) pressed->OnCancel();
      // m_Pressed stays set while the button is held over no control, so that letting go can still
      // cancel the press.
      m_Hover = 0;
    } else if (!pressed && !m_bPrevButton) {
      // Reached only if the button was up in the previous frame, so sliding onto a control with
      // the button already held does not press it.
      under->OnPress(true);
      m_Pressed = underRef;
    } else {
      if (underRef == m_Pressed) under->OnPress(false);
      pressed = AsControl(m_Pressed);
      if (pressed && m_Pressed != m_Hover) pressed->OnCancel();
    }
  } else {
    if (under) {
      if (underRef != m_Hover) {
        under->OnHover(false);
        if (hover) hover->OnCancel();
      } else if (underRef == m_Pressed) {
        // A click needs one control that is both hovered and pressed at release. In the other
        // cases the pressed control is cancelled further down.
        under->OnRelease();
        if ((under = AsControl(underRef))) under->OnHover(true);
        // Cleared before the event and before the end of this branch, which would otherwise cancel
        // the control just released.
        m_Pressed = 0;
        // The click may delete the control.
        if (ZGEOM* clicked = GetGeomFromRef(underRef)) {
          SendEvent(kWinEventClick, ZWindowEvent::FromFloat(m_vMousePos.x), ZWindowEvent::FromFloat(m_vMousePos.y), clicked);
        }
      }
      m_Hover = GetGeomFromRef(underRef) ? underRef : 0;
    } else {
      if (hover) hover->OnCancel();
      m_Hover = 0;
    }
    // Whatever is still marked as pressed was not released as a click, so its press is called off.
    if ((pressed = AsControl(m_Pressed))) pressed->OnCancel();
    m_Pressed = 0;
  }
  m_bPrevButton = m_bButton;
}

// --- Pulse

std::uint8_t ZWINDOWS::PulseAlpha(float phase) {
  // Falls from 250 at phase 0 to 50 at phase 1 and climbs back to 250 towards phase 2; phase 1.5
  // gives 150. Phases from 0 to 2 therefore stay within eight bits.
  return std::uint8_t(std::trunc(std::fabs(phase - 1.0f) * 200.0f + 50.0f));
}

void ZWINDOWS::AdvancePulse() {
  const float scale = g_pSys ? g_pSys->GetTimeScale() : 1.0f;
  const float frame = g_pSys ? g_pSys->FrameSeconds() : 0.0f;
  // Real time: the frame time without the game-time factor; the bright half runs twice as fast.
  const float step = scale > 0.0f ? 2.0f * frame / scale : 0.0f;
  // A frame of 0.01 at time scale 0.5 is 0.02 seconds of real time and gives a step of 0.04. Phase
  // 0 to 1 thus takes about half a second, and 1 to 2, with the step added twice, about a quarter.
  m_fPulsePhase += step;
  if (m_fPulsePhase > 1.0f) m_fPulsePhase += step;
  m_fPulsePhase = std::fmod(m_fPulsePhase, 2.0f);
  // A value that is not finite would stay so in every later sum, so the phase restarts at 1, the
  // dimmest point.
  if (!std::isfinite(m_fPulsePhase) || m_fPulsePhase < 0.0f) m_fPulsePhase = 1.0f;
  ZGEOM* focus = GetFocus();
  if (!focus || !PulsesWithFocus(focus)) return;
  const std::uint8_t alpha = PulseAlpha(m_fPulsePhase);
  // Works on the objects SaveAlphas noted when the focus arrived, so objects added to the control
  // later do not pulse until it is focused again.
  for (int i = 0; i < m_nSavedAlphas; ++i) {
    ZGEOM* g = GetGeomFromRef(m_SavedAlphaObjects[i]);
    if (g && g->IsKindOf<ZWINOBJ>()) static_cast<ZWINOBJ*>(g)->SetAlpha(alpha);
  }
}

void ZWINDOWS::SetPulse(bool on) {
  m_bPulse = on;
  if (on) {
    m_fPulsePhase = 1.0f;
    return;
  }
  ZGEOM* focus = GetFocus();
  if (!focus || !PulsesWithFocus(focus)) return;
  // The list of saved alphas is kept, so the next change of focus still restores the original
  // values in place of 254.
  for (int i = 0; i < m_nSavedAlphas; ++i) {
    ZGEOM* g = GetGeomFromRef(m_SavedAlphaObjects[i]);
    if (g && g->IsKindOf<ZWINOBJ>()) static_cast<ZWINOBJ*>(g)->SetAlpha(254);
  }
}

void ZWINDOWS::MarkTextsForRedraw() {
  // Starts with the manager's own record and then goes through everything below it.
  for (ZBaseGeom* r = GetBaseGeom(); r; NextDescendant(r)) {
    ZGEOM* geom = r->GetGeom();
    if (geom && geom->IsKindOf<ZCHAROBJ>()) static_cast<ZCHAROBJ*>(geom)->MarkDirty();
  }
}

}  // namespace vq
