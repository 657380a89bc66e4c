/*
 * Draws the surroundings of an environment sampler into its channel's cube map, at most one face
 * per Render call. Entries enter a global registry by channel when constructed and leave it when
 * destroyed. Render first has SelectActive choose, once per frame, the sampler nearest the eye for
 * each channel, and only the chosen one goes on. m_lFacesLeft counts the faces still due and
 * m_lNextFace says which is next. The caller's view space is borrowed for the visibility search
 * and put back by SavedSpace. The registry has no lock, so its users must not run at the same
 * time.
 */
#include "engine/drawing/_wintel/renderd3d/environment/ZRenderEntryEnvSamplerD3D.h"

#include <cmath>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/visibility/ZDrawItemFilter.h"
#include "engine/drawing/visibility/ZViewSpace.h"
#include "engine/drawing/visibility/ZVisibleSet.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/kinds/ZEnvSampler.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace env_sampler_d3d {

using Sampler = ZRenderEntryEnvSamplerD3D;

// The channels' registered samplers and active ones, and the frame of the last selection.
struct Registry {
  // The first counts[channel] slots are filled without gaps. The pointers are not owned; each
  // sampler's destructor takes its own out.
  Sampler* samplers[Sampler::kChannels][Sampler::kMaxPerChannel] = {};
  int counts[Sampler::kChannels] = {};
  Sampler* active[Sampler::kChannels] = {};
  std::uint32_t lastFrame = 0;
  // Needed because 0 is also a possible frame number: without it, a first call in frame 0 would
  // look already done.
  bool selected = false;  // lastFrame holds a frame
};
Registry g_Registry;

// Sampler settings words of the geom.
enum Word { kChannel = 0, kFar = 1, kFogStart = 2, kFogEnd = 3, kClearColour = 4, kRoomWalk = 5, kMode = 6 };

// The word holds the bits of a float, so it is copied, not converted: 0x3F800000 gives 1.0.
float WordFloat(std::uint32_t word) {
  float value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

// Planes 0-5 are the camera's, 6-10 the face's frustum, 11 unused.
constexpr int kFirstFacePlane = 6;
// Four sides and the far plane; the face has no near plane here.
constexpr int kFacePlanes = 5;

// What a face changes of the view space, put back afterwards.
struct SavedSpace {
  explicit SavedSpace(ZViewSpace& s)
      : space(s), eye(s.GetEye()), search(s.GetRoomSearchPoint()), roomMode(s.GetRoomMode()), root(s.GetRoot()) {
    // Saves every slot, not only the face's, because Render changes the active flag of all of
    // them.
    for (int i = 0; i < ZViewSpace::kMaxPlanes; ++i) {
      planes[i] = s.GetPlane(i);
      active[i] = s.IsPlaneActive(i);
    }
  }
  // Runs at the end of the scope, so the view space has to outlive this object.
  ~SavedSpace() {
    space.SetEye(eye);
    space.SetRoomSearchPoint(search);
    space.SetRoomMode(roomMode);
    space.SetRoot(root);
    for (int i = 0; i < ZViewSpace::kMaxPlanes; ++i) {
      space.SetPlane(i, planes[i]);
      space.SetPlaneActive(i, active[i]);
    }
  }
  ZViewSpace& space;
  ZVec3 eye, search;
  bool roomMode;
  ZGEOM* root;
  ZPlane planes[ZViewSpace::kMaxPlanes];
  bool active[ZViewSpace::kMaxPlanes];
};

ZVec3 WorldPosition(const Sampler& sampler) {
  const ZBaseGeom* record = sampler.GetBaseGeom();
  // Without a geom record the entry's own transform is the only position there is.
  if (!record) return sampler.GetTransform().pos;
  ZMat3 rotation;
  ZVec3 position;
  record->GetWorldTransform(rotation, position);
  return position;
}

// The signed distance of p is Dot(normal, p) + d. Normal (1, 0, 0) through x = 5 gives d = -5, so
// x = 8 lies at +3, on the side the normal points to.
ZPlane PlaneThrough(const ZVec3& normal, const ZVec3& point) { return ZPlane{normal, -ZVec3::Dot(normal, point)}; }

}  // namespace env_sampler_d3d

// The channel later indexes the registry's arrays, so it is checked before use. The words are
// unsigned, which leaves only upper bounds to test.
bool ZRenderEntryEnvSamplerD3D::AcceptsSettings(const std::uint32_t data[7]) {
  using namespace env_sampler_d3d;
  return data[kChannel] < std::uint32_t(kChannels) && data[kMode] <= kRefreshWithCharacters;
}

ZRenderEntryEnvSamplerD3D::ZRenderEntryEnvSamplerD3D(const ZRenderEntryRequest& request)
    : ZRenderEntryGeomD3D(request) {
  using namespace env_sampler_d3d;
  m_nListMask |= entrylist::kEnvironment;
  ZGEOM* geom = m_pRecord ? m_pRecord->GetGeom() : nullptr;
  if (geom && geom->IsKindOf<ZEnvSampler>()) {
    const std::uint32_t* data = static_cast<ZEnvSampler*>(geom)->m_EnvSamplerData;
    // Settings are taken all together or not at all: refused ones leave the members at their
    // defaults, and the entry still registers under the default channel.
    if (AcceptsSettings(data)) {
      m_lChannel = data[kChannel];
      m_fFar = WordFloat(data[kFar]);
      m_fFogStart = WordFloat(data[kFogStart]);
      m_fFogEnd = WordFloat(data[kFogEnd]);
      m_lClearColour = data[kClearColour];
      m_bRoomWalk = data[kRoomWalk] != 0;
      m_lMode = data[kMode];
    }
  }
  int& count = g_Registry.counts[m_lChannel];
  // A sampler that finds its channel full stays unregistered. SelectActive then cannot choose it,
  // and it draws no face.
  if (count < kMaxPerChannel) {
    g_Registry.samplers[m_lChannel][count++] = this;
    m_bRegistered = true;
  }
}

ZRenderEntryEnvSamplerD3D::~ZRenderEntryEnvSamplerD3D() {
  using namespace env_sampler_d3d;
  // Keeps GetActive from returning a destroyed sampler. The channel stays empty until SelectActive
  // runs for another frame.
  if (g_Registry.active[m_lChannel] == this) g_Registry.active[m_lChannel] = nullptr;
  if (!m_bRegistered) return;
  int& count = g_Registry.counts[m_lChannel];
  Sampler** samplers = g_Registry.samplers[m_lChannel];
  for (int i = 0; i < count; ++i)
    if (samplers[i] == this) {
      // The last sampler fills the gap, so the order is not kept: removing A from A, B, C leaves
      // C, B.
      samplers[i] = samplers[count - 1];
      samplers[--count] = nullptr;
      break;
    }
}

ZRenderEntryEnvSamplerD3D* ZRenderEntryEnvSamplerD3D::GetActive(int channel) {
  return channel >= 0 && channel < kChannels ? env_sampler_d3d::g_Registry.active[channel] : nullptr;
}

int ZRenderEntryEnvSamplerD3D::GetRegisteredCount(int channel) {
  return channel >= 0 && channel < kChannels ? env_sampler_d3d::g_Registry.counts[channel] : 0;
}

void ZRenderEntryEnvSamplerD3D::SelectActive(std::uint32_t frame, const ZVec3& reference) {
  using namespace env_sampler_d3d;
  // The first call of a frame decides for the whole frame; later calls with another reference
  // point change nothing.
  if (g_Registry.selected && g_Registry.lastFrame == frame) return;
  g_Registry.selected = true;
  g_Registry.lastFrame = frame;
  for (int channel = 0; channel < kChannels; ++channel) {
    Sampler* nearest = nullptr;
    float best = 0.0f;
    for (int i = 0; i < g_Registry.counts[channel]; ++i) {
      Sampler* sampler = g_Registry.samplers[channel][i];
      const ZVec3 p = WorldPosition(*sampler);
      const ZVec3 d{p.x - reference.x, p.y - reference.y, p.z - reference.z};
      // The squared distance is enough for comparing and saves the root.
      const float distance = ZVec3::Dot(d, d);
      // The strict comparison keeps the earlier registered sampler on a tie.
      if (!nearest || distance < best) nearest = sampler, best = distance;
    }
    if (nearest != g_Registry.active[channel]) {
      g_Registry.active[channel] = nearest;
      // A newly chosen sampler owes all six faces, since the channel's map shows another place.
      // m_lNextFace is not reset, but six steps cover every face from any start.
      if (nearest) nearest->m_lFacesLeft = kFaces;
    }
  }
}

// The order is +X, -X, +Y, -Y, +Z, -Z, as in Direct3D cube maps. The Y faces take their up vector
// along Z, because Y would be parallel to the view direction. The face must be 0 to 5; it is not
// checked.
void ZRenderEntryEnvSamplerD3D::FaceAxes(int face, ZVec3& direction, ZVec3& up) {
  static const ZVec3 kDirections[kFaces] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  static const ZVec3 kUps[kFaces] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
  direction = kDirections[face];
  up = kUps[face];
}

// Needs an up vector that is not parallel to the direction, or the cross product is zero. It need
// not be exactly perpendicular, since y is rebuilt from z and x. For direction (1, 0, 0) and up
// (0, 1, 0), x is (0, 0, -1) and y is (0, 1, 0).
d3d9::Matrix ZRenderEntryEnvSamplerD3D::LookAt(const ZVec3& direction, const ZVec3& up) {
  ZVec3 z = direction, x, y;
  ZVec3::Normalize(z);
  ZVec3::Cross(x, up, z);
  ZVec3::Normalize(x);
  ZVec3::Cross(y, z, x);
  d3d9::Matrix m{};
  const ZVec3* axes[3] = {&x, &y, &z};
  for (int column = 0; column < 3; ++column) {
    // The axes stand in the columns because Direct3D multiplies row vectors from the left.
    m.m[0][column] = axes[column]->x;
    m.m[1][column] = axes[column]->y;
    m.m[2][column] = axes[column]->z;
  }
  m.m[3][3] = 1.0f;  // the eye is the origin: no translation
  return m;
}

void ZRenderEntryEnvSamplerD3D::Render(ZRenderCommandList* commands, ZRenderEntry* requesting, ZViewSpace* viewSpace,
                                       IView* view, ZRenderPassContext* context) {
  using namespace env_sampler_d3d;
  (void)requesting, (void)context;
  auto* render = view ? dynamic_cast<ZRenderWintelD3D*>(view->GetRenderer()) : nullptr;
  auto* draw = render ? dynamic_cast<ZRenderDrawD3D*>(render->GetDraw()) : nullptr;
  if (!commands || !viewSpace || !draw) return;
  // Has to run before the test below, which reads its result.
  SelectActive(g_pSys ? g_pSys->m_lRenderFrameCount : 0u, viewSpace->GetEye());
  if (g_Registry.active[m_lChannel] != this || m_lFacesLeft == 0) return;
  // The first angle is 45°, half of a face's field of view. Its tangent is 1, so the scale depends
  // only on the reference angle.
  const float lodScale = std::tan(0.785398163f) / std::tan(camerapass::kReferenceHalfFov) * 0.01f;
  // The sampler's frame and the face.
  ZMatPos world{};
  if (m_pRecord)
    m_pRecord->GetWorldTransform(world.rot, world.pos);
  else
    world = m_Transform;
  const int face = int(m_lNextFace);
  // The face is counted and the next one chosen before drawing; after face 5 comes 0 again.
  --m_lFacesLeft;
  m_lNextFace = (m_lNextFace + 1) % kFaces;
  ZVec3 localDirection, localUp, localRight;
  FaceAxes(face, localDirection, localUp);
  ZVec3::Cross(localRight, localUp, localDirection);
  ZMatPos faceCamera{};
  // Rows are forward, up and right. They turn with the sampler, so the cube map is aligned to its
  // frame and not to the world.
  ZMat3::RotateVec(faceCamera.rot.row0, localDirection, world.rot);
  ZMat3::RotateVec(faceCamera.rot.row1, localUp, world.rot);
  ZMat3::RotateVec(faceCamera.rot.row2, localRight, world.rot);
  faceCamera.pos = world.pos;
  // The face's 90° frustum and far plane in the view space's own slots.
  {
    // The braces bound the borrowing: the view space is restored at the closing one, after the
    // face's commands are recorded.
    SavedSpace saved(*viewSpace);
    viewSpace->SetEye(world.pos);
    viewSpace->SetRoomSearchPoint(world.pos);
    // Switches the camera's planes off as well, as they would cut away what lies behind the viewer
    // but in front of the face.
    for (int i = 0; i < ZViewSpace::kMaxPlanes; ++i)
      viewSpace->SetPlaneActive(i, i >= kFirstFacePlane && i < kFirstFacePlane + kFacePlanes);
    const ZVec3& forward = faceCamera.rot.row0;
    // A side plane leans 45° out from the face direction towards one side axis.
    const ZVec3* axes[2] = {&faceCamera.rot.row2, &faceCamera.rot.row1};
    for (int i = 0; i < 4; ++i) {
      ZVec3 normal;
      // i / 2 picks the right or up axis and i & 1 its sign. With forward (0, 0, 1) and right (1,
      // 0, 0), the first normal is (1, 0, -1) normalized: a point straight ahead gets a negative
      // distance and is inside, while (2, 0, 1) gets about +0.71 and is outside.
      ZVec3::ScaleTo(normal, *axes[i / 2], (i & 1) ? -1.0f : 1.0f);
      ZVec3::SubFrom(normal, forward);
      ZVec3::Normalize(normal);
      viewSpace->SetPlane(kFirstFacePlane + i, PlaneThrough(normal, world.pos));
    }
    ZVec3 farPoint;
    ZVec3::AddScaled(farPoint, world.pos, forward, m_fFar);
    viewSpace->SetPlane(kFirstFacePlane + 4, PlaneThrough(forward, farPoint));
    camerapass::ApplyRoomWalkSwitch(*viewSpace, m_bRoomWalk);
    ZVisibleSet visible;
    visible.Clear();
    viewSpace->RunCameraVisibility(visible, this, false);
    constexpr int kMaxEntries = 2048;
    ZRenderEntry* entries[kMaxEntries];
    int count = draw->CollectEntries(entries, kMaxEntries, visible.GetItems(), visible.GetTotal(), nullptr, this);
    // Characters stay out of the cube map unless the sampler draws everything.
    if (m_lMode != kRefreshWithCharacters) {
      int kept = 0;
      // Compacts in place and keeps the order. The write index never passes the read index, so no
      // entry is lost before it is tested.
      for (int i = 0; i < count; ++i)
        if (!(entries[i]->GetFlags() & entryflag::kHasBones)) entries[kept++] = entries[i];
      count = kept;
    }
    // The face's target, view and ambient layer.
    ZD3DSharedResources* shared = ZD3DSharedResources::Get();
    // Paired with PopRenderTarget below; a return added between them would leave the target
    // pushed.
    commands->Begin(ZRenderOp::PushRenderTarget);
    commands->SetRenderTarget(shared ? shared->EnvironmentFace(int(m_lChannel), face) : nullptr,
                              shared ? shared->EnvironmentDepth() : nullptr);
    commands->Clear(3, m_lClearColour);
    ZSetViewPayload payload{};
    payload.view = camerapass::ViewTransform(faceCamera);
    // 90° with an aspect of 1 makes the six square faces meet at their edges without gap or
    // overlap.
    ZRenderWintelD3D::BuildFovProjection(payload.projection, 1.5707963f, 1.0f, kNear, m_fFar, 0.0f, 0.0f, 1.0f, 1.0f);
    // The fog settings are fractions of the far distance: 0.5 with a far distance of 200 starts
    // the fog at 100.
    payload.fogStart = m_fFogStart * m_fFar;
    payload.fogEnd = m_fFogEnd * m_fFar;
    // The same colour as the clear, so fogged geometry blends into the empty background.
    payload.fogColour = m_lClearColour;
    payload.renderFlags = 0;
    camerapass::CameraPlane(payload.cameraPlane, faceCamera);
    commands->SetView(view, payload, this);
    ZLodRequest sortData;
    sortData.m_fScale = lodScale;
    // Measured from the sampler, not from the camera that is being drawn.
    sortData.m_vViewPosition = world.pos;
    draw->WriteEntryDrawList(*commands, view, entries, count, sortData, 1, viewlayer::kMain, blendmask::kAll);
    commands->Begin(ZRenderOp::PopRenderTarget);
  }
  // Once the six faces are done, both refresh modes stay due and draw one more face per call, so a
  // full renewal takes six calls. In other modes the count stays 0 until the sampler is newly
  // chosen again.
  if (m_lFacesLeft == 0) {
    if (m_lMode == kRefresh) m_lFacesLeft = 1;
    if (m_lMode == kRefreshWithCharacters) m_lFacesLeft = kFaces;
  }
}

}  // namespace vq
