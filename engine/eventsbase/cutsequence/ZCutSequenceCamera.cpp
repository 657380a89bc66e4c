/*
 * Puts keyed camera shots on the screen and plays lists of cut sequences one after another. The
 * camera reads its shots at init; a start message switches the view to it, each frame blends
 * between two keys, and a skip or the end of the last shot restores the view and reports CutEnd to
 * the requester. The player takes its list in pairs of sequence and camera and goes on to the next
 * pair at CutEnd. A start that finds the screen taken waits in one shared queue, served when a
 * camera switches back or by the waiting player's own update.
 */
#include "engine/eventsbase/cutsequence/ZCutSequenceCamera.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/cutsequence/ZFadeFullScreen.h"
#include "engine/eventsbase/keyanim/ZAnimEventCommon.h"
#include "engine/eventsbase/postfilter/ZPostFilterEvent.h"
#include "engine/eventsbase/postfilter/ZPostFilterSetEvent.h"
#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/eventsbase/services/ZEventRegistrations.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZRenderCameras.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZCutSequenceCamera, ZCAMERA, CutSequenceCamera, 0, 0x30,
                             &ZCutSequenceCamera::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(ZCutSequencePlayer, ZLIST, CutSequencePlayer, 0, 0x30,
                             &ZCutSequencePlayer::s_SceneValues);

void LinkCutSequenceCamera() { LinkFadeFullScreen(); }

namespace cut_camera {

ZMessageId s_msgActivate("Activate");
ZMessageId s_msgDeactivate("Deactivate");
ZMessageId s_msgStartScene("CutSequence_StartScene");
ZMessageId s_msgCutEnd("CutEnd");
ZMessageId s_msgReplyWhenReady("ReplyWhenReady");
ZMessageId s_msgStart("CutSequence_Start");
ZMessageId s_msgReady("Ready");

constexpr ZSceneValue kCameraRows[] = {{"m_bNoSkip", ZSceneValueType::kBool}};
constexpr ZSceneValue kPlayerRows[] = {{"m_bStartAtOnce", ZSceneValueType::kBool},
                                       {"m_iSound", ZSceneValueType::kInt}};

constexpr std::uint32_t kShotCameraFlags = 0x4400000u;
constexpr int kPlayerCameraModeFixed = 5;
constexpr int kPlayerCameraModeCutSequence = 1;
// 180 / pi: the keys' field of view is in radians and SetFov is given degrees, so 1.0 becomes
// about 57.3.
constexpr float kRadiansToDegrees = 57.29578f;

const char* OwnerName(const ZEventBase* event) {
  const ZGEOM* owner = event->GetOwner();
  return owner && owner->GetName() ? owner->GetName() : "CutSequence";
}

bool LevelFlag(const char* name) {
  const ZSceneServices* scene = FindSceneServices();
  std::int32_t value = 0;
  return scene && scene->FindLevelInt(name, value) && value != 0;
}

// False means the value has another name or is not an integer, and out is left alone, so callers
// can try one name after another.
bool TakeBool(ISerializerStream& stream, const ZPackedItem& value, const char* name, bool& out) {
  std::int32_t integer = 0;
  if (!sceneprop::Is(stream, value.key, name) || !sceneprop::AsInt(value, integer)) return false;
  out = integer != 0;
  return true;
}

void SendTo(ZGEOM* from, ZGEOMREF to, std::uint32_t message, std::uint32_t data) {
  if (ZGEOM* target = GetGeomFromRef(to)) target->HandleMessage(message, data, from);
}

// The log's name of a camera: its path below the root.
std::string CameraPath(const ZGEOM* camera) {
  std::string path;
  camera->GetPathName(path, false);
  return path;
}

}  // namespace cut_camera

// ---- the queue of start requests

bool ZCutSequenceQueue::Add(ZGEOMREF target, ZGEOMREF starter, std::uint32_t message) {
  // A target waits at most once. A second request is refused, and the first starter and message
  // stay.
  if (Contains(target)) return false;
  m_Entries.push_back({target, starter, message});
  return true;
}

bool ZCutSequenceQueue::Contains(ZGEOMREF target) const {
  return std::any_of(m_Entries.begin(), m_Entries.end(),
                     [&](const ZCutSequenceQueueEntry& e) { return e.target == target; });
}

void ZCutSequenceQueue::Remove(ZGEOMREF target) {
  std::erase_if(m_Entries, [&](const ZCutSequenceQueueEntry& e) { return e.target == target; });
}

// Delivers at most one request per call and drops those whose target has gone. The entry is
// removed before its message is sent: a target that is still blocked can then queue itself again,
// at the back, instead of being refused as a duplicate.
bool ZCutSequenceQueue::SendNext() {
  while (!m_Entries.empty()) {
    const ZCutSequenceQueueEntry entry = m_Entries.front();
    m_Entries.erase(m_Entries.begin());
    if (ZGEOM* target = GetGeomFromRef(entry.target)) {
      target->HandleMessage(entry.message, entry.starter, nullptr);
      return true;
    }
  }
  return false;
}

ZCutSequenceQueue& GetCutSequenceQueue() {
  static ZCutSequenceQueue queue;
  return queue;
}

// ---- ZCutSequenceCamera

const ZSceneValues ZCutSequenceCamera::s_SceneValues{cut_camera::kCameraRows, std::size(cut_camera::kCameraRows)};

ZCutSequenceCamera::~ZCutSequenceCamera() {
  // A camera deleted while it runs still gives the renderer its count back.
  if (m_bCounted) GetRenderCameras().RemoveCutSceneCamera();
}

bool ZCutSequenceCamera::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  return cut_camera::TakeBool(stream, value, "m_bNoSkip", m_bNoSkip);
}

void ZCutSequenceCamera::OnInit() {
  m_bRunning = false;
  m_Track.Clear();
  std::size_t available = 0;
  const std::uint8_t* chunk = FindOwnerChunk(GetOwner(), kCutsChunkTag, available);
  if (chunk) m_Track.Bind(SerializedChunkData(chunk), SerializedChunkDataSize(chunk), cut_camera::OwnerName(this));
  if (m_Track.GetShotCount() == 0) {
    DisableFrameUpdate();
    return;
  }
  ZCAMERA* camera = GetOwnerGeom();
  camera->GetBaseGeom()->GetMatrix(m_mBase);
  // Takes the first key's rotation out of the owner's matrix. OnFrameUpdate turns this base by the
  // blended key rotation, so at the first key the camera has the owner's own rotation and later
  // keys turn it relative to that.
  ZMat3::InvRotateRowsByMat3(m_mBase, m_Track.GetKey(0, 0).rotation);

  m_rFade = 0;
  std::int32_t level = 0;
  const ZSceneServices* scene = FindSceneServices();
  // A fade named by the level is used if it is of the right kind; failing that, the camera creates
  // one of its own under the scene's root.
  if (scene && scene->FindLevelInt("rFadeFullScreen", level)) {
    ZGEOM* fade = GetGeomFromRef(ZGEOMREF(level));
    if (fade && fade->IsKindOf<ZFadeFullScreen>()) m_rFade = ZGEOMREF(level);
  }
  if (!m_rFade && scene) {
    auto* root = dynamic_cast<ZGROUP*>(scene->GetRootGeom());
    ZGEOM* fade = root ? root->CreateChildAndInit("FadeFullScreen", ZFadeFullScreen::kClassConstant, 0) : nullptr;
    if (fade) m_rFade = GetRefFromGeom(fade);
  }
}

ZFadeFullScreen* ZCutSequenceCamera::GetFade() const {
  ZGEOM* fade = GetGeomFromRef(m_rFade);
  return fade && fade->IsKindOf<ZFadeFullScreen>() ? static_cast<ZFadeFullScreen*>(fade) : nullptr;
}

// For a start, data is the reference of whoever is to be told CutEnd; with 0 nobody is told.
int ZCutSequenceCamera::OnMessage(std::uint16_t message, std::uint32_t data) {
  using namespace cut_camera;
  if (message == 0) return 0;
  if (message == s_msgActivate.Id() || message == s_msgStartScene.Id()) {
    if (m_Track.GetShotCount() != 0) Start(ZGEOMREF(data));
  } else if (message == s_msgDeactivate.Id()) {
    End();
  }
  return 0;
}

void ZCutSequenceCamera::Start(ZGEOMREF requester) {
  if (m_Track.GetShotCount() == 0) return;
  // A second start while running keeps the view it switched to (it is switched back once).
  if (m_bRunning) SwitchBack();
  m_rRequester = requester;
  m_iShot = 0;
  m_iKey = 0;
  m_iNextKey = 1;
  m_SkipState = 0;
  // Shifts the clock so that elapsed frames count from the first key's own frame. At clock 1000
  // with a first key at 10 the start is 990, and the elapsed count begins at 10 rather than 0.
  m_fStartFrame = CutSequenceClockFrames() - float(m_Track.GetKey(0, 0).frame);
  RestartFade(0);
  ApplyShot(0);
  SwitchViewToCamera();
  m_bRunning = true;
  EnableFrameUpdate(false);
}

void ZCutSequenceCamera::End() {
  if (!m_bRunning) return;  // skip and end in one frame: the second stop finds nothing to do
  Log("cut sequence: \"%s\" ends in shot %d of %d", cut_camera::CameraPath(GetOwner()).c_str(), m_iShot + 1,
      m_Track.GetShotCount());
  if (ZFadeFullScreen* fade = GetFade()) fade->Stop();
  SwitchBack();
  m_bRunning = false;
  // The requester is copied and cleared before it is told, because its CutEnd handler may start
  // this camera again and set a new one. By then the view has been given back.
  const ZGEOMREF requester = m_rRequester;
  m_rRequester = 0;
  if (requester) cut_camera::SendTo(GetOwner(), requester, cut_camera::s_msgCutEnd.Id(), 0);
}

void ZCutSequenceCamera::ApplyShot(int s) {
  const ZCutSequenceShot& shot = m_Track.GetShot(s);
  ZCAMERA* camera = GetOwnerGeom();
  Log("cut sequence: \"%s\" shot %d of %d", cut_camera::CameraPath(camera).c_str(), s + 1, m_Track.GetShotCount());
  camera->m_lCameraFlags |= cut_camera::kShotCameraFlags;
  camera->m_lClearColor = shot.clearColour;
  // The two switches work opposite ways: flagC sets its camera flag when it is 0, flagD when it is
  // not 0. Both branches write the flag, so nothing carries over from the shot before.
  if (shot.flagC == 0) {
    camera->m_lCameraFlags |= kCameraFlag80000;
  } else {
    camera->m_lCameraFlags &= ~kCameraFlag80000;
  }
  if (shot.flagD != 0) {
    camera->m_lCameraFlags |= kCameraFlag10000;
  } else {
    camera->m_lCameraFlags &= ~kCameraFlag10000;
  }
  camera->m_lCameraParamA = std::bit_cast<std::int32_t>(shot.valueA);
  camera->m_lCameraParamB = std::bit_cast<std::int32_t>(shot.valueB);
  // Straight into the camera: the setters would raise a near clip below 1.
  camera->m_fNearClip = shot.nearClip;
  camera->m_fFarClip = shot.farClip;

  auto* postFilter = dynamic_cast<ZPostFilterEvent*>(camera->GetEventByName("PostFilter"));
  auto* collection =
      dynamic_cast<ZCutSequencePostFilterCollectionEvent*>(camera->GetEventByName("CutSequencePostFilterCollection"));
  // The collection's entries go by shot index. The filter is updated by hand so that the new set
  // takes hold with the shot and not at the filter's next update.
  if (postFilter && collection) {
    postFilter->SetParameterSet(collection->GetEntry(s));
    postFilter->OnFrameUpdate();
  }
}

void ZCutSequenceCamera::RestartFade(int s) {
  ZFadeFullScreen* fade = GetFade();
  if (!fade) return;
  GetOwnerGeom()->ActivateClipPlane(std::uint32_t(GetRefFromGeom(fade)));
  fade->Restart(CutSequenceClockFrames(), m_Track.GetShot(s));
}

// Starts or stops the MatPosAnim objects in the camera's own group along with the view. Cameras
// are passed over, so two cameras in one group do not start each other.
void ZCutSequenceCamera::SendToMatPosSiblings(std::uint32_t message) {
  ZGEOM* owner = GetOwner();
  ZGROUP* parent = owner->GetBaseGeom()->GetParentGroup();
  if (!parent) return;
  for (ZBaseGeom* record = parent->GetFirstChild(); record; record = record->GetNextSibling()) {
    ZGEOM* sibling = record->GetGeom();
    if (!sibling || sibling == owner || sibling->IsKindOf<ZCAMERA>()) continue;
    if (sibling->GetEventByName("MatPosAnim")) sibling->HandleMessage(message, 0, owner);
  }
}

// Takes over the screen and records what it changed: the cameras it switched off, the pushed
// camera mode, the counted cut-scene camera and the former sound listener. SwitchBack works from
// these records, so a new change here needs its counterpart there.
void ZCutSequenceCamera::SwitchViewToCamera() {
  ZCAMERA* camera = GetOwnerGeom();
  const ZGEOMREF self = GetRefFromGeom(camera);
  ZRenderCameras& cameras = GetRenderCameras();
  m_SwitchedOff.clear();
  for (const ZRenderCameraEntry& entry : cameras.GetCameraList()) {
    ZGEOM* geom = GetGeomFromRef(entry.camera);
    if (!geom || geom == camera || !geom->IsKindOf<ZCAMERA>()) continue;
    auto* other = static_cast<ZCAMERA*>(geom);
    // Only active cameras are switched off and noted, so SwitchBack does not wake one that was off
    // before. OsdCamera stays on.
    if (!other->IsActive() || (other->GetName() && std::strcmp(other->GetName(), "OsdCamera") == 0)) continue;
    other->Deactivate();
    m_SwitchedOff.push_back(entry.camera);
  }
  cameras.AddCamera(self, 0, 0);
  cameras.AttachCamera(self, 0);
  camera->Activate();
  m_bPushedCameraMode = false;
  if (IEventGameLinks* links = FindEventGameLinks()) {
    const int mode = links->GetPlayerCameraMode();
    // No mode is pushed over mode 5 or a negative one; the flag keeps the pop in step with the
    // push.
    if (mode >= 0 && mode != cut_camera::kPlayerCameraModeFixed) {
      links->PushPlayerCameraMode(cut_camera::kPlayerCameraModeCutSequence);
      m_bPushedCameraMode = true;
    }
  }
  cameras.AddCutSceneCamera();
  m_bCounted = true;
  SendToMatPosSiblings(cut_camera::s_msgActivate.Id());
  if (ZGeomSoundEngine* sound = FindGeomSoundEngine()) {
    m_rListener = sound->GetListenerGeom();
    sound->SetListenerGeom(self);
  }
}

void ZCutSequenceCamera::SwitchBack() {
  ZCAMERA* camera = GetOwnerGeom();
  ZRenderCameras& cameras = GetRenderCameras();
  camera->Deactivate();
  cameras.RemoveCamera(GetRefFromGeom(camera), 0);
  for (ZGEOMREF ref : m_SwitchedOff) {
    ZGEOM* geom = GetGeomFromRef(ref);
    if (geom && geom->IsKindOf<ZCAMERA>()) static_cast<ZCAMERA*>(geom)->Activate();
  }
  m_SwitchedOff.clear();
  if (m_bCounted) {
    cameras.RemoveCutSceneCamera();
    m_bCounted = false;
  }
  if (m_bPushedCameraMode) {
    if (IEventGameLinks* links = FindEventGameLinks()) links->PopPlayerCameraMode();
    m_bPushedCameraMode = false;
  }
  SendToMatPosSiblings(cut_camera::s_msgDeactivate.Id());
  if (ZGeomSoundEngine* sound = FindGeomSoundEngine()) sound->SetListenerGeom(m_rListener);
  m_rListener = 0;
  // Start requests that waited for the screen go now, oldest first.
  if (cameras.GetCutSceneCameraCount() == 0 && !cut_camera::LevelFlag("VelmorDisabled")) {
    GetCutSequenceQueue().SendNext();
  }
}

void ZCutSequenceCamera::OnFrameUpdate() {
  if (!m_bRunning) return;
  if (!m_bNoSkip) {
    const bool held = eventaction::DropCutSequence11.IsActive() || eventaction::DropCutSequence22.IsActive();
    // A skip takes a press and a release: holding either action sets the state to 1, and letting
    // go sends Deactivate. The method then returns, as the track must not run on after the end.
    if (m_SkipState == 0 && held) {
      m_SkipState = 1;
    } else if (m_SkipState == 1 && !held) {
      m_SkipState = 0;
      Log("cut sequence: \"%s\" skipped", cut_camera::CameraPath(GetOwner()).c_str());
      GetOwner()->HandleMessage(cut_camera::s_msgDeactivate.Id(), 0, GetOwner());
      return;
    }
  }
  const float f = CutSequenceClockFrames() - m_fStartFrame;
  const auto n = std::int64_t(f);
  // Each pass moves a key or a shot on, so the walk ends within the track's keys.
  while (n >= std::int64_t(m_Track.GetKey(m_iShot, m_iNextKey).frame)) {
    ++m_iKey;
    const std::uint32_t keys = m_Track.GetShot(m_iShot).keyCount;
    // With 4 keys, passing key 1 blends on towards key 2, and passing key 2 moves to the next
    // shot, since 2 + 1 reaches 4 - 1.
    if (m_iKey + 1 >= keys - 1) {
      m_iKey = 0;
      ++m_iShot;
      if (m_iShot >= m_Track.GetShotCount()) {
        m_iShot = m_Track.GetShotCount() - 1;
        GetOwner()->SendMessageTo(GetOwner(), cut_camera::s_msgDeactivate.Id(), 0);
        if (g_pSys && g_pSys->GetVariable("CutsceneEndStopsEngine")) g_pSys->RequestQuit();
        return;
      }
      RestartFade(m_iShot);
      ApplyShot(m_iShot);
    }
    // The clamp covers a shot with a single key: both indices are 0, the frames are equal and t
    // stays 1.
    m_iNextKey = std::min(m_iKey + 1, m_Track.GetShot(m_iShot).keyCount - 1);
  }
  const ZCutSequenceKey a = m_Track.GetKey(m_iShot, m_iKey);
  const ZCutSequenceKey b = m_Track.GetKey(m_iShot, m_iNextKey);
  float t = 1.0f;
  // Equal frames would divide by zero, so t stays 1 and the second key is taken. Keys at 10 and 20
  // with f = 15 give 0.5.
  if (b.frame != a.frame) t = std::min(1.0f, (f - float(a.frame)) / (float(b.frame) - float(a.frame)));
  const ZVec3 position{a.position.x + (b.position.x - a.position.x) * t,
                       a.position.y + (b.position.y - a.position.y) * t,
                       a.position.z + (b.position.z - a.position.z) * t};
  ZMat3 turn;
  ZMat3::Interpolate(turn, a.rotation, b.rotation, t);
  ZMat3 rotation = m_mBase;
  ZMat3::RotateRowsByMat3(rotation, turn);
  ZCAMERA* camera = GetOwnerGeom();
  camera->SetMatrixAndPosition(rotation, position);
  camera->SetFov((a.fov + (b.fov - a.fov) * t) * cut_camera::kRadiansToDegrees);
}

// ---- ZCutSequencePlayer

const ZSceneValues ZCutSequencePlayer::s_SceneValues{cut_camera::kPlayerRows, std::size(cut_camera::kPlayerRows)};

bool ZCutSequencePlayer::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (cut_camera::TakeBool(stream, value, "m_bStartAtOnce", m_bStartAtOnce)) return true;
  return sceneprop::Is(stream, value.key, "m_iSound") && sceneprop::AsInt(value, m_iSound);
}

void ZCutSequencePlayer::OnInit() {
  m_iNextPair = 0;
  m_bPlaying = false;
  EnableFrameUpdate(false);
}

// A start has to wait while the level flag is set, the player is locked in a sequence, or a
// cut-scene camera still holds its count.
bool ZCutSequencePlayer::StartIsBlocked() const {
  const IEventGameLinks* links = FindEventGameLinks();
  return cut_camera::LevelFlag("VelmorDisabled") || (links && links->IsPlayerSequenceLocked()) ||
         GetRenderCameras().GetCutSceneCameraCount() != 0;
}

void ZCutSequencePlayer::OnFrameUpdate() {
  // A start queued while it was blocked goes as soon as nothing blocks it any more (the end of
  // a cut-sequence camera sends the queue too, but nothing may ever end).
  ZCutSequenceQueue& queue = GetCutSequenceQueue();
  const ZGEOMREF self = GetRefFromGeom(GetOwnerGeom());
  if (queue.Contains(self) && !StartIsBlocked()) {
    // The entry is copied and removed before delivery: entries refers to the queue's own storage,
    // and the handler may add to the queue. The search cannot fail, as Contains has just found the
    // target.
    const auto& entries = queue.Entries();
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const ZCutSequenceQueueEntry& e) { return e.target == self; });
    const ZCutSequenceQueueEntry taken = *entry;
    queue.Remove(self);
    GetOwnerGeom()->HandleMessage(taken.message, taken.starter, nullptr);
  }
  if (m_bWaitForSound && m_hSound) {
    const ZGeomSoundEngine* sound = FindGeomSoundEngine();
    // A missing sound engine counts as ready, so the list goes on without sound and does not hang.
    if (!sound || sound->IsInstanceReady(m_hSound)) {
      m_bWaitForSound = false;
      Next();
    }
  }
  if (m_bStartAtOnce) {
    m_bStartAtOnce = false;
    Next();
  }
}

// Starts the next pair, in up to two calls. The first creates the sound and returns if
// PrepareInstance answers true; OnFrameUpdate calls again once the sound is ready, and the handle
// then skips the creation. CutEnd releases the sound, so each pair makes its own.
void ZCutSequencePlayer::Next() {
  using namespace cut_camera;
  ZLIST* list = GetOwnerGeom();
  ZGeomSoundEngine* sound = FindGeomSoundEngine();
  if (sound && m_iSound != 0 && !m_hSound) {
    ZGEOM* parent = list->GetBaseGeom()->GetParentGroup();
    m_hSound = sound->CreateInstance(parent ? parent : list, m_iSound, nullptr, ZVec3{0.0f, 0.0f, 0.0f});
    if (m_hSound && sound->PrepareInstance(m_hSound)) {
      m_bWaitForSound = true;
      return;
    }
  }
  if (m_rReadyRequester) {
    const ZGEOMREF asker = m_rReadyRequester;
    m_rReadyRequester = 0;
    SendTo(list, asker, s_msgReady.Id(), 0);
  }
  m_bPlaying = true;
  // With 4 entries the pairs begin at 0 and 2, and at 4 nothing is left. An odd last entry has no
  // partner and is not played.
  if (m_iNextPair > list->GetCount() - 2) return;
  const ZGEOMREF first = list->GetRefAt(m_iNextPair);
  const ZGEOMREF second = list->GetRefAt(m_iNextPair + 1);
  m_iNextPair += 2;
  ZGEOM* sequence = GetGeomFromRef(first);
  ZGEOM* camera = GetGeomFromRef(second);
  if (!sequence || !camera || !sequence->IsKindOf<ZLIST>() || !camera->IsKindOf<ZCAMERA>()) return;
  const std::uint32_t self = GetRefFromGeom(list);
  // Both get the player's reference as data; the camera keeps it as its requester and sends CutEnd
  // back to it.
  sequence->HandleMessage(s_msgStart.Id(), self, list);
  camera->HandleMessage(s_msgStartScene.Id(), self, list);
}

int ZCutSequencePlayer::OnMessage(std::uint16_t message, std::uint32_t data) {
  using namespace cut_camera;
  if (message == 0) return 0;
  ZLIST* list = GetOwnerGeom();
  if (message == s_msgCutEnd.Id()) {
    if (m_hSound) {
      if (ZGeomSoundEngine* sound = FindGeomSoundEngine()) sound->ReleaseInstance(m_hSound);
      m_hSound = 0;
    }
    m_bWaitForSound = false;
    if (IEventGameLinks* links = FindEventGameLinks()) links->ClearSubtitle();
    m_bPlaying = false;
    // After the last pair the index returns to 0, so the list can be played again, and the
    // requester hears CutEnd with the player's reference. Otherwise the next pair starts.
    if (m_iNextPair > list->GetCount() - 2) {
      m_iNextPair = 0;
      const ZGEOMREF requester = m_rRequester;
      m_rRequester = 0;
      if (requester) SendTo(list, requester, s_msgCutEnd.Id(), GetRefFromGeom(list));
    } else {
      Next();
    }
  } else if (message == s_msgStartScene.Id()) {
    // The starter goes into the queue with the message, so the delayed start carries the same data
    // as the first and reports to the same requester.
    if (StartIsBlocked()) {
      GetCutSequenceQueue().Add(GetRefFromGeom(list), ZGEOMREF(data), s_msgStartScene.Id());
    } else {
      m_rRequester = ZGEOMREF(data);
      Next();
    }
  } else if (message == s_msgReplyWhenReady.Id()) {
    // Only the latest asker is kept; Next answers it once, after any wait for the sound.
    if (data) m_rReadyRequester = ZGEOMREF(data);
  }
  return 0;
}

}  // namespace vq
