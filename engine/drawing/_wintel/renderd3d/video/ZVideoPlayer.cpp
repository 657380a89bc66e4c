/*
 * Plays a full-screen video as a scene event, one player at a time. A start message or the start
 * of the event only marks the player in s_Active; its next frame update pauses the sound, opens
 * the video and switches the active cameras off, and later updates draw frames until the video
 * finishes or a skip key is pressed. StopVideo undoes this and sends the end messages, and the
 * update after that asks for the next scene. Render holds, set through the engine database,
 * accompany these phases as m_lRenderDisable selects.
 */
#include "engine/drawing/_wintel/renderd3d/video/ZVideoPlayer.h"

#include <cmath>
#include <iterator>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/drawing/_wintel/renderd3d/video/ZWintelVideo.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/kinds/ZBoxPrimitive.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZSoundModule.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "engine/zstdlib/containers/ZRefTabLink.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZVideoPlayer, ZBOXPRIMITIVE, VideoPlayer, 0, 0x10, &ZVideoPlayer::s_SceneValues);

void LinkVideoPlayer() {}

namespace {

ZMessageId s_msgStart("CutSequence_Start");
ZMessageId s_msgStartScene("CutSequence_StartScene");
ZMessageId s_msgEnd("CutSequence_End");
ZMessageId s_msgLastFrame("CutSequence_LastFrame");
ZMessageId s_msgSetDisableRender("SetDisableRender");

// The one player whose video is pending or playing (its destructor takes it out: an event
// asked to start may not have its reference yet).
struct ActivePlayer {
  // Not owned. The destructor clears it, so it does not outlive its player.
  ZVideoPlayer* player = nullptr;
  // True from RequestStart until the player's next OnFrameUpdate, which clears it just before
  // StartVideo.
  bool startPending = false;
};
ActivePlayer s_Active;
// The skip keys' state at the last update of a playing video, whichever player it was: a
// press is a change to held, so a key still down from one skip does not skip the next video.
bool s_bSkipHeld = false;

// Null without a system object or when its database is of another type, so callers test the
// result.
ZEngineDataBase* DataBase() {
  return g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr;
}

void SetVideoFlags(bool on) {
  if (g_pSys) g_pSys->m_bVideoRequested = on;
}

ZSoundModule* SoundEngine() { return g_pSys ? g_pSys->GetSoundEngine() : nullptr; }

// A name from scene data that is joined to a folder: relative, and no part of it "..".
bool IsConfinedName(const std::string& name) {
  // Refuses absolute paths and, through the colon, drive letters; an empty name is refused as
  // well.
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
  std::size_t start = 0;
  // `<=` lets a name that ends in a slash yield one last empty part; substr accepts a start equal
  // to the size. Whole parts are compared, so "a/../b" is refused while "a..b" passes.
  while (start <= name.size()) {
    const std::size_t end = name.find_first_of("/\\", start);
    const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

}  // namespace

// The names are spelled again in SetSceneProperty and SetSceneArray, which store the values, so a
// renamed row has to be renamed there too.
static constexpr ZSceneValue kVideoPlayerValueRows[] = {
    {"m_sVideoName", ZSceneValueType::kString},     {"m_bStartOnEventStart", ZSceneValueType::kBool},
    {"m_bStartPreset", ZSceneValueType::kBool},     {"m_sNextScene", ZSceneValueType::kString},
    {"m_iSizeMode", ZSceneValueType::kInt},         {"m_iReserved", ZSceneValueType::kInt},
    {"m_fScale", ZSceneValueType::kFloat},          {"m_bUnskippable", ZSceneValueType::kBool},
    {"m_rEndTarget", ZSceneValueType::kGeoms},      {"m_EndMessage", ZSceneValueType::kString},
    {"m_sSubtitleSet", ZSceneValueType::kString},   {"m_iRenderDisable", ZSceneValueType::kInt},
};
const ZSceneValues ZVideoPlayer::s_SceneValues{kVideoPlayerValueRows, std::size(kVideoPlayerValueRows)};

ZVideoPlayer::ZVideoPlayer() = default;

ZVideoPlayer::~ZVideoPlayer() {
  if (m_pVideo) {
    m_pVideo->EndSubtitles();
    m_pVideo.reset();
  }
  // Only the active player clears the shared state; destroying an idle one must not cancel another
  // player's video.
  if (s_Active.player == this) {
    s_Active = ActivePlayer{};
    SetVideoFlags(false);
  }
}

ZVideoPlayer* ZVideoPlayer::GetActivePlayer() { return s_Active.player; }

bool ZVideoPlayer::IsStartPending() const { return GetActivePlayer() == this && s_Active.startPending; }

bool ZVideoPlayer::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  const std::int32_t key = value.key;
  std::int32_t number = 0;
  // The text values are tried only for string items. Any other kind of item under one of these
  // keys falls through the tests below and ends in false.
  if (value.kind == ZPackedItem::kString) {
    if (sceneprop::Is(stream, key, "m_sVideoName")) return m_sVideoName = value.text, true;
    if (sceneprop::Is(stream, key, "m_sNextScene")) return m_sNextScene = value.text, true;
    if (sceneprop::Is(stream, key, "m_sSubtitleSet")) return m_sSubtitleSet = value.text, true;
  }
  // The message and the scale have their own conversions, so they are handled before the integer
  // test that the remaining keys share.
  if (sceneprop::Is(stream, key, "m_EndMessage")) return eventvalues::AsMessage(value, m_EndMessage);
  if (sceneprop::Is(stream, key, "m_fScale")) return sceneprop::AsFloat(value, m_fScale);
  if (!sceneprop::AsInt(value, number)) return false;
  if (sceneprop::Is(stream, key, "m_bStartOnEventStart")) m_bStartOnEventStart = number != 0;
  else if (sceneprop::Is(stream, key, "m_bStartPreset")) m_bStartPreset = number != 0;
  else if (sceneprop::Is(stream, key, "m_bUnskippable")) m_bUnskippable = number != 0;
  else if (sceneprop::Is(stream, key, "m_iSizeMode")) m_iSizeMode = number;
  else if (sceneprop::Is(stream, key, "m_iReserved")) m_iReserved = number;
  else if (sceneprop::Is(stream, key, "m_iRenderDisable")) m_lRenderDisable = std::uint32_t(number);
  else return false;
  return true;
}

bool ZVideoPlayer::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  // The && keeps AsGeomRef from running, and m_rEndTarget from changing, for any other key.
  return sceneprop::Is(stream, key, "m_rEndTarget") && eventvalues::AsGeomRef(elements, m_rEndTarget, "VideoPlayer");
}

bool ZVideoPlayer::PostLoad(ISerializerStream* stream) {
  m_pVideo.reset();
  // Without a sender, StopVideo sends no end message to whoever started the player before the
  // load.
  m_rSender = 0;
  return CBaseEvent<ZBoxPrimitive>::PostLoad(stream);
}

void ZVideoPlayer::SetRenderHold(std::int32_t frames) {
  if (ZEngineDataBase* database = DataBase()) database->SetRenderHold(frames);
}

void ZVideoPlayer::OnStart() {
  if (m_bStartOnEventStart) RequestStart();
}

// Only marks the player; the video opens in its next OnFrameUpdate. A second request by the active
// player itself is accepted.
void ZVideoPlayer::RequestStart() {
  ZVideoPlayer* active = GetActivePlayer();
  if (active && active != this) {
    // Scene data asking two players at once: the first keeps the screen.
    Log("VideoPlayer: \"%s\" asked to start while \"%s\" plays; refused", m_sVideoName.c_str(),
        active->m_sVideoName.c_str());
    return;
  }
  SetVideoFlags(true);
  // Bit 0 of m_lRenderDisable holds rendering from the request until StartVideo, bit 1 from
  // StopVideo until the next start; a value of 3 does both.
  if (m_lRenderDisable & 1) SetRenderHold(kRenderHold);
  s_Active.player = this;
  s_Active.startPending = true;
}

void ZVideoPlayer::OnFrameUpdate() {
  // StopVideo sets this flag, so the next scene is requested one update after the video ends. A
  // start requested in between stays pending until the update after this one.
  if (m_bEnded) {
    m_bEnded = false;
    LoadNextScene();
    return;
  }
  // Renews the hold on each update after a stop, until StartVideo clears m_bStopped.
  if (m_bStopped && (m_lRenderDisable & 2)) SetRenderHold(kRenderHold);
  if (IsStartPending()) {
    if (ZSoundModule* sound = SoundEngine()) sound->SetPaused(true, false);
    s_Active.startPending = false;
    StartVideo();
  }
  if (!m_pVideo) return;
  SetRenderHold(kRenderHold);
  const bool held = m_DropVideo.IsActive() || m_DropVideo2.IsActive();
  // Must be worked out before s_bSkipHeld takes the new state, otherwise no press would ever be
  // seen.
  const bool press = held && !s_bSkipHeld;
  s_bSkipHeld = held;
  // Applies to an unskippable video too, so the key press does not act elsewhere in that time.
  if (press && g_pActionManager) g_pActionManager->BlockInput(0.3f);
  // A press on a skippable video goes straight to StopVideo without drawing another frame. In all
  // other cases one frame is drawn and the video stops only when it is finished.
  if (m_bUnskippable || !press) {
    // Replaces the hold set a few lines above just before the frame is drawn; the next update sets
    // it again.
    SetRenderHold(-1);
    m_pVideo->DrawFrame();
    if (!m_pVideo->IsFinished()) return;
  }
  StopVideo();
}

void ZVideoPlayer::StartVideo() {
  if (m_lRenderDisable & 1) SetRenderHold(0);
  // From the second start on, the preset decides whether the event's start plays the video. With
  // m_bStartOnEventStart true and m_bStartPreset false it plays by itself once and then only on a
  // message.
  m_bStartOnEventStart = m_bStartPreset;
  // Has to come before the two flags are cleared, because StopVideo sets both, and before the
  // camera loop, because StopVideo switches the remembered cameras on again.
  if (m_pVideo) StopVideo();
  m_bStopped = false;
  m_bEnded = false;
  ZRender* render = GetCurrentRender();
  if (render) {
    LINKSORTREFTAB* cameras = render->GetCameraList();
    for (int i = 0; i < cameras->GetCount(); ++i) {
      ZGEOM* geom = GetGeomFromRef(cameras->GetAtInList(i));
      if (!geom || !geom->IsKindOf<ZCAMERA>() || !static_cast<ZCAMERA*>(geom)->IsActive()) continue;
      static_cast<ZCAMERA*>(geom)->Deactivate();
      // Only cameras that were active are remembered, so StopVideo does not switch on one that was
      // off before. References are kept, not pointers, since a camera may be gone by then.
      m_DeactivatedCameras.push_back(GetRefFromGeom(geom));
    }
    render->SetEnableFactor(false);
  }
  if (ZEngineDataBase* database = DataBase()) database->SetVideoPlaying(true);
  if (ZSceneServices* scene = FindSceneServices()) scene->SetExclusiveEvent(this);
  m_pVideo = std::make_unique<ZWintelVideo>();
  // The name is scene data: without a '.' it can neither climb out of the project folder nor
  // bring an extension of its own.
  if (!m_sVideoName.empty() && m_sVideoName.find('.') == std::string::npos) {
    // The two parts are joined as they are; no separator is added between them.
    const std::string path = std::string(g_pSys ? g_pSys->GetProjectPath() : "") + m_sVideoName;
    m_pVideo->Open(path.c_str());
  } else {
    Log("VideoPlayer: video name \"%s\" refused (a name below the project folder, without extension)",
        m_sVideoName.c_str());
  }
  m_pVideo->LoadSubtitles(m_sSubtitleSet.c_str());
  m_pVideo->Begin();
  if (m_iSizeMode == 2) {
    // The finite test comes first because fmax drops a NaN and would turn it into scale 0. Finite
    // values are limited to 0..16: -1 becomes 0 and 20 becomes 16, while 0.5 shows a 640 wide
    // video at 320.
    const float scale = std::isfinite(m_fScale) ? std::fmin(std::fmax(m_fScale, 0.0f), 16.0f) : 1.0f;
    m_pVideo->SetDisplaySize(int(float(m_pVideo->GetVideoWidth()) * scale),
                             int(float(m_pVideo->GetVideoHeight()) * scale));
  } else if (g_pSys) {
    m_pVideo->SetDisplaySize(g_pSys->m_iWidth, g_pSys->m_iHeight);
  }
  m_pVideo->StartSubtitles();
  // A value sent by message takes effect only here, after the hold of the request has been
  // released under the old one. Changing 1 to 2 earlier would skip that release. StopVideo then
  // follows the new value.
  if (m_bRenderDisablePending) {
    m_lRenderDisable = m_lPendingRenderDisable;
    m_bRenderDisablePending = false;
  }
}

// Runs at the natural end, on a skip, on an end message and before a restart. The video is
// released before any message goes out, so an end message that comes back to this player finds
// nothing to stop.
void ZVideoPlayer::StopVideo() {
  m_bStopped = true;
  SetRenderHold((m_lRenderDisable & 2) ? kRenderHold : 0);
  if (m_pVideo) {
    m_pVideo->EndSubtitles();
    m_pVideo.reset();
  }
  for (ZGEOMREF ref : m_DeactivatedCameras) {
    ZGEOM* geom = GetGeomFromRef(ref);
    // The reference may no longer lead to a camera, so it is resolved and its kind checked again.
    if (geom && geom->IsKindOf<ZCAMERA>()) static_cast<ZCAMERA*>(geom)->Activate();
  }
  m_DeactivatedCameras.clear();
  if (GetActivePlayer()) {
    // Compares the whole value, not bit 1: with 2 the sound stays paused, with 3 it resumes.
    if (m_lRenderDisable != 2)
      if (ZSoundModule* sound = SoundEngine()) sound->SetPaused(false, false);
    s_Active = ActivePlayer{};
  }
  if (ZEngineDataBase* database = DataBase()) database->SetVideoPlaying(false);
  ZGEOM* owner = m_pOwner;
  if (m_rSender && owner) owner->SendMessageToRef(m_rSender, s_msgEnd.Id(), GetRefFromGeom(owner));
  // Cleared after sending, so one start is answered by at most one end message.
  m_rSender = 0;
  if (ZSceneServices* scene = FindSceneServices())
    if (scene->GetExclusiveEvent() == this) scene->SetExclusiveEvent(nullptr);
  // Sent in addition to the sender's message, and only when both a target and a message are set.
  if (owner && m_rEndTarget && m_EndMessage) owner->SendMessageToRef(m_rEndTarget, m_EndMessage, GetRefFromGeom(owner));
  m_bEnded = true;
  SetVideoFlags(false);
}

int ZVideoPlayer::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (message == 0) return 0;
  if (message == s_msgStart.Id() || message == s_msgStartScene.Id() || message == kMessageStartWithSender) {
    RequestStart();
    // The data of a start message is the reference that StopVideo answers when the video ends.
    m_rSender = data;
  }
  // Stops an unskippable video as well; a start that is still pending is not affected.
  if (message == s_msgEnd.Id() && m_pVideo) StopVideo();
  if (message == s_msgSetDisableRender.Id()) {
    // Kept aside until the next StartVideo, so a video that is already playing ends under the
    // value it started with.
    m_lPendingRenderDisable = data;
    m_bRenderDisablePending = true;
  }
  return 0;
}

void ZVideoPlayer::LoadNextScene() {
  if (m_sNextScene.empty()) return;
  // Unlike the video name, a scene name may contain dots, as long as no folder part is "..".
  if (!IsConfinedName(m_sNextScene)) {
    Log("VideoPlayer: next scene \"%s\" refused (a scene name below the scenes folder)", m_sNextScene.c_str());
    return;
  }
  if (ZSceneServices* scene = FindSceneServices()) scene->RequestNextScene(m_sNextScene.c_str());
}

}  // namespace vq
