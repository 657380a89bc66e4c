#include "velmor3/camera/ZWQ3CameraClass.h"

#include <cstring>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/camera/ZBaseCamera.h"
#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/enginedata/gamedata/ZGameDataLinks.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraEventCameraClass.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace geomclass {

// Both name ZCAMERA as their base, as the scene data's class table has them.
ZGeomClassEntry ZWQ3CameraClassBase(::vq::ZWQ3CameraClassBase::kClassConstant,
                                    ZGeomClassInfo("ZWQ3CameraClassBase", sizeof(::vq::ZWQ3CameraClassBase),
                                                   "ZCAMERA", ::vq::ZWQ3CameraClassBase::kClassConstant),
                                    &CreateGeomOfClass<::vq::ZWQ3CameraClassBase>);
ZGeomClassEntry ZWQ3CameraClass(::vq::ZWQ3CameraClass::kClassConstant,
                                ZGeomClassInfo("ZWQ3CameraClass", sizeof(::vq::ZWQ3CameraClass), "ZCAMERA",
                                               ::vq::ZWQ3CameraClass::kClassConstant),
                                &CreateGeomOfClass<::vq::ZWQ3CameraClass>);

}  // namespace geomclass

ZGeomClassEntry& ZWQ3CameraClassBase::StaticClassEntry() { return geomclass::ZWQ3CameraClassBase; }
ZGeomClassEntry& ZWQ3CameraClass::StaticClassEntry() { return geomclass::ZWQ3CameraClass; }

namespace wq3camera {

// The current renderer and its draw object, or null for both without a render device.
IDraw* CurrentDraw(ZRender*& render) {
  render = GetCurrentRender();
  return render ? render->GetDraw() : nullptr;
}

// The game's own game data, or null (none, or the engine's plain one).
ZWQ3GameData* GameData() { return dynamic_cast<ZWQ3GameData*>(g_pGameData); }

// The geom of the game data's player 0, or null.
ZGEOM* PlayerGeom() {
  IGamePlayer* player = g_pGameData ? g_pGameData->GetPlayer(0) : nullptr;
  return dynamic_cast<ZGEOM*>(player);
}

}  // namespace wq3camera

// --- ZWQ3CameraClassBase

const RTP::cDescriptor* ZWQ3CameraClassBase::GetPropertyDescriptor() const {
  static const RTP::cProperty kSaved[] = {
      eventsave::Field("m_lViewportX", &ZWQ3CameraClassBase::m_lViewportX),
      eventsave::Field("m_lViewportY", &ZWQ3CameraClassBase::m_lViewportY),
      eventsave::Field("m_lViewportWidth", &ZWQ3CameraClassBase::m_lViewportWidth),
      eventsave::Field("m_lViewportHeight", &ZWQ3CameraClassBase::m_lViewportHeight),
      eventsave::Field("m_fDefaultFov", &ZWQ3CameraClassBase::m_fDefaultFov),
  };
  static const RTP::cDescriptor kDescriptor{ZCAMERA::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void ZWQ3CameraClassBase::OnInitStage1() {
  ZCAMERA::OnInitStage1();
  m_rFollowGeom = GetRefFromGeom(wq3camera::PlayerGeom());
  m_fDefaultFov = m_fFov;
}

void ZWQ3CameraClassBase::CopyFrom(ZGEOM* other) {
  ZCAMERA::CopyFrom(other);
  if (other && other->GetClassInfo() == GetClassInfo())
    m_rFollowGeom = static_cast<ZWQ3CameraClassBase*>(other)->m_rFollowGeom;
}

IView* ZWQ3CameraClassBase::GetRenderView() const {
  ZRender* render = nullptr;
  IDraw* draw = wq3camera::CurrentDraw(render);
  if (!draw) return nullptr;
  for (int i = 0; i < draw->GetViewCount(); ++i)
    if (IView* view = draw->GetView(i); view && view->HasCamera(m_pBaseGeom)) return view;
  return nullptr;
}

void ZWQ3CameraClassBase::SetViewport(float x, float y, float width, float height) {
  m_lViewportX = std::int32_t(x);
  m_lViewportY = std::int32_t(y);
  m_lViewportWidth = std::int32_t(width);
  m_lViewportHeight = std::int32_t(height);
  IView* view = GetRenderView();
  if (!view) return;
  // A view takes only a rectangle that is not empty and lies on its renderer's screen.
  const ZRender* render = view->GetRenderer();
  const std::int64_t right = std::int64_t(m_lViewportX) + m_lViewportWidth;
  const std::int64_t bottom = std::int64_t(m_lViewportY) + m_lViewportHeight;
  if (!render || m_lViewportX < 0 || m_lViewportY < 0 || m_lViewportWidth <= 0 || m_lViewportHeight <= 0 ||
      right > render->GetScreenWidth() || bottom > render->GetScreenHeight()) {
    Log("ZWQ3CameraClass \"%s\": the viewport %d,%d %dx%d is not on the screen; its view keeps its own",
        GetName(), int(m_lViewportX), int(m_lViewportY), int(m_lViewportWidth), int(m_lViewportHeight));
    return;
  }
  view->SetViewport(ZViewRect{std::uint32_t(m_lViewportX), std::uint32_t(m_lViewportY), std::uint32_t(right),
                              std::uint32_t(bottom)});
}

// --- ZWQ3CameraClass

ZWQ3CameraClass::ZWQ3CameraClass() {
  m_lCameraFlags |= kCameraGameCamera;
  const char* name = m_pBaseGeom->GetName();
  if (name && std::strncmp(name, kEventCameraName, std::strlen(kEventCameraName) + 1) == 0) return;
  m_lCameraFlags |= kCameraMainCamera;
  if (ZWQ3GameData* data = wq3camera::GameData()) data->SetMainCamera(this);
}

void ZWQ3CameraClass::OnInitStage1() {
  ZWQ3CameraClassBase::OnInitStage1();
  if (IsMainCamera()) SetupViews();
}

bool ZWQ3CameraClass::SetupViews() {
  ZRender* render = nullptr;
  if (!wq3camera::CurrentDraw(render)) return false;
  // Listed for the main view, the camera is drawn there now and whenever the renderer starts
  // its views again (each scene load does, after the init stages).
  render->AddCamera(this, kMainViewKey, 0.0f);
  // The scope's centre view is drawn in the same view, over the main camera's picture, while
  // the scope or binoculars switch it on.
  if (auto* game = dynamic_cast<ZWQ3Camera*>(GetGameCamera()); game && game->m_pScopeCamera)
    render->AddCamera(game->m_pScopeCamera, kMainViewKey, 0.0f);
  const int width = render->GetScreenWidth(), height = render->GetScreenHeight();
  if (width <= 0 || height <= 0) return true;  // no screen yet: the views keep their made size
  SetViewport(0.0f, 0.0f, float(width), float(height));
  if (ZWQ3GameData* data = wq3camera::GameData(); data && data->m_pPipCamera && data->m_pPipCamera != this)
    data->m_pPipCamera->SetupViews();
  if (IView* fullScreen = render->FindView(kFullScreenViewKey))
    fullScreen->SetViewport(ZViewRect{0, 0, std::uint32_t(width), std::uint32_t(height)});
  return true;
}

bool ZWQ3CameraClass::IsMainCamera() const { return (m_lCameraFlags & kCameraMainCamera) != 0; }

ZBaseCamera* ZWQ3CameraClass::GetGameCamera() const {
  return dynamic_cast<ZBaseCamera*>(GetEventFromRef(m_rGameCamera));
}

void ZWQ3CameraClass::SetGameCamera(ZBaseCamera* camera) { m_rGameCamera = camera ? camera->GetRef() : 0; }

}  // namespace vq
