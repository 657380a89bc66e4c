// ZWintelVideo: a video file (platform/video's container, extension ".vqv") played full
// screen on the device renderer. Begin opens it, routes its sound to the sound engine's movie
// stream and makes the renderer's video texture; each DrawFrame shows the next frame once it
// is due: the picture centred in the video texture, drawn letterboxed over a black screen,
// the subtitle camera's views over it, presented by the video itself. The frame after the
// last one finishes the video, and so does a file that is missing or does not open, or a
// picture that does not decode (the log says which and why): the game goes on.
//
// Frames are paced by the frame clock of the system interface, not by waiting: a frame not yet
// due leaves the screen as it is until a later call. One video plays at a time (FreeVideo
// closes it).
//
// The sound runs on the same clock, from the first frame on: each call hands the sound engine
// every sample due within kSoundLeadMs from now, so the device always has sound in hand while
// the game draws its next frame, and each sample is heard when its place in the track comes.
// Sound whose time has passed when it would be handed over (the game stalled for longer than
// the lead) is dropped rather than played late, so the sound never falls behind the pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/drawing/video/ZBaseVideo.h"

namespace vq {

namespace video {
class VideoDecoder;
}

class ZRenderWintelD3D;

class ZWintelVideo final : public ZBaseVideo {
 public:
  static constexpr const char* kExtension = ".vqv";
  static constexpr int kSoundLeadMs = 350;

  ZWintelVideo();
  // Closes the file, frees the subtitles, resumes the sound engine and records the last
  // video end time.
  ~ZWintelVideo() override;

  // The path is `name` + ".vqv" (at most 255 characters, else nothing opens), '\' made '/'.
  void Open(const char* name) override;
  void Begin() override;
  void StartSubtitles() override;
  void EndSubtitles() override;
  void DrawFrame() override;
  void SetDisplaySize(int width, int height) override {
    m_iDisplayWidth = width;
    m_iDisplayHeight = height;
  }
  void Close();

  // The volume the movie sound plays at from "Audio_Volume_Movie" (0..100, 100 when absent):
  // 22 below it, at least 0, in steps of 1/32768 (100 gives 25,559; at most 65,536).
  static int MovieVolume(const char* setting);

  int GetVideoWidth() const;
  int GetVideoHeight() const;
  int GetDisplayWidth() const { return m_iDisplayWidth; }
  int GetDisplayHeight() const { return m_iDisplayHeight; }
  // Frames shown so far.
  std::uint32_t GetFramesShown() const { return m_nFramesShown; }
  // Frames dropped unseen because the game updated slower than the video's rate.
  std::uint32_t GetFramesDropped() const { return m_nFramesDropped; }
  bool HasSound() const { return m_bSound; }
  // Sample frames of the sound track handed to the sound engine, and dropped for being late.
  std::uint64_t GetSoundFramesQueued() const { return m_nSoundQueued; }
  std::uint64_t GetSoundFramesDropped() const { return m_nSoundDropped; }

 private:
  ZRenderWintelD3D* Renderer() const;
  // Hands over the sound due up to kSoundLeadMs after `elapsed` (ticks since the first frame).
  void FeedSound(std::int64_t elapsed);

  int m_iDisplayWidth = 0, m_iDisplayHeight = 0;
  std::unique_ptr<video::VideoDecoder> m_pDecoder;
  EngineTicks m_StartTime = 0;  // frame clock at the first frame
  bool m_bStarted = false;
  bool m_bSound = false;  // the movie stream is open
  std::uint32_t m_nFramesShown = 0;
  std::uint32_t m_nFramesDropped = 0;
  std::uint32_t m_nSoundFrame = 0;     // the video frame whose sound goes next
  std::uint64_t m_nSoundPosition = 0;  // sample frames of the track before it
  std::uint64_t m_nSoundQueued = 0;
  std::uint64_t m_nSoundDropped = 0;
  std::vector<std::int16_t> m_Sound;
};

// The video playing now (null while none).
ZWintelVideo* GetCurrentVideo();
// Closes the video playing now, when there is one.
void FreeVideo();
// The frame clock when the last video ended (0 before any); the mission controller reads it.
EngineTicks GetLastVideoEndTime();

}  // namespace vq
