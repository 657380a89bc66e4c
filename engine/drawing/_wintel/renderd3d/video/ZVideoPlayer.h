// ZVideoPlayer ("ZBOXPRIMITIVE_VideoPlayer", short "VideoPlayer"): the scene event that plays a
// video full screen. A cut-sequence start message (or its event's start, when set) requests
// the start; the next update pauses the sound engine and starts the video: every active
// camera goes off, the player becomes the scene's exclusive event, and each update draws the
// next frame while the world's own drawing is held. Escape or Return skips (a press, not a
// hold, and not while unskippable); the end of the file, a damaged file or "CutSequence_End"
// stops it too. Stopping gives the cameras back, resumes the sound, answers the sender with
// "CutSequence_End" and sends the end message; the update after that opens the next scene
// when one is named.
//
// Scene values: m_sVideoName (the file below the project folder, without extension and without
// any '.'), m_bStartOnEventStart, m_bStartPreset, m_sNextScene (a scene name, no "..",
// not absolute), m_iSizeMode (0 or 1: the screen; 2: the video's size times m_fScale),
// m_iReserved, m_fScale, m_bUnskippable, m_rEndTarget (one geom) and m_EndMessage (a message),
// m_sSubtitleSet (the resource folder of the subtitles), m_iRenderDisable (bit 0: hold the
// world's drawing from the start request on; bit 1: keep holding it after the video; exactly
// 2 also leaves the sound paused when the player stops).
//
// One player is active at a time: a start requested while another player's video is pending
// or playing is refused with a log line. Message 2060 and "SetDisableRender" carry their value
// in the data word.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/system/input/ZActionHandle.h"

namespace vq {

class ZBoxPrimitive;
class ZWintelVideo;

class ZVideoPlayer final : public CBaseEvent<ZBoxPrimitive>, public IScenePropertyTarget {
 public:
  static constexpr std::uint16_t kMessageStartWithSender = 2060;
  static constexpr std::int32_t kRenderHold = 100;

  ZVideoPlayer();
  ~ZVideoPlayer() override;

  bool PostLoad(ISerializerStream* stream) override;
  void OnStart() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  void RequestStart();
  void StartVideo();
  void StopVideo();
  void LoadNextScene();

  // The player whose video is pending or playing (null while none).
  static ZVideoPlayer* GetActivePlayer();
  bool IsStartPending() const;
  ZWintelVideo* GetVideo() const { return m_pVideo.get(); }
  bool IsEnded() const { return m_bEnded; }
  bool IsStopped() const { return m_bStopped; }

  // --- scene values
  std::string m_sVideoName;
  bool m_bStartOnEventStart = false;
  bool m_bStartPreset = false;
  std::string m_sNextScene;
  std::int32_t m_iSizeMode = 0;
  std::int32_t m_iReserved = 0;
  float m_fScale = 1.0f;
  bool m_bUnskippable = false;
  ZGEOMREF m_rEndTarget = 0;
  std::uint16_t m_EndMessage = 0;
  std::string m_sSubtitleSet;
  std::uint32_t m_lRenderDisable = 0;

 private:
  void SetRenderHold(std::int32_t frames);

  std::unique_ptr<ZWintelVideo> m_pVideo;
  std::vector<ZGEOMREF> m_DeactivatedCameras;
  ZActionHandle m_DropVideo{"DropVideo"};
  ZActionHandle m_DropVideo2{"DropVideo2"};
  ZGEOMREF m_rSender = 0;
  bool m_bEnded = false;
  bool m_bStopped = false;
  std::uint32_t m_lPendingRenderDisable = 0;
  bool m_bRenderDisablePending = false;
};

// Keeps the class's registration linked into programs that use the renderer.
void LinkVideoPlayer();

}  // namespace vq
