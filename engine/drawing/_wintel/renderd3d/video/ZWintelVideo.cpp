/*
 * Plays one video file by the frame clock: Begin opens the decoder, the movie sound stream and the
 * texture, and every DrawFrame call then feeds sound first and shows a picture if one is due. The
 * current frame lives in the decoder, while the sound keeps its own frame and sample counters, so
 * it can run ahead of the picture. Opening the decoder sets m_bOpened, which the drawing and
 * closing steps test, so a file that failed to open passes through them without effect.
 * StartSubtitles takes presentation over from the renderer and EndSubtitles gives it back, which
 * has to happen before Close clears m_bOpened.
 */
#include "engine/drawing/_wintel/renderd3d/video/ZWintelVideo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZSoundModule.h"
#include "platform/video/VideoDecoder.h"

namespace vq {

namespace {

// Not an owner: Begin sets it and the destructor clears it, if it still points at that video.
// Close leaves it set.
ZWintelVideo* s_pCurrentVideo = nullptr;
EngineTicks s_LastVideoEndTime = 0;

EngineTicks FrameClock() { return g_pSys ? g_pSys->FrameTime() : 0; }

}  // namespace

ZWintelVideo* GetCurrentVideo() { return s_pCurrentVideo; }

void FreeVideo() {
  if (s_pCurrentVideo) s_pCurrentVideo->Close();
}

EngineTicks GetLastVideoEndTime() { return s_LastVideoEndTime; }

ZWintelVideo::ZWintelVideo() = default;

ZWintelVideo::~ZWintelVideo() {
  // Close comes first, so the movie stream has ended before the sound engine is resumed. The
  // resume below does not depend on m_bOpened: it also happens after a file that failed to open.
  Close();
  if (s_pCurrentVideo == this) s_pCurrentVideo = nullptr;
  m_Subtitles.clear();
  if (g_pSys) {
    if (ZSoundModule* sound = g_pSys->GetSoundEngine()) sound->SetPaused(false, false);
    s_LastVideoEndTime = FrameClock();
  }
}

int ZWintelVideo::MovieVolume(const char* setting) {
  // A setting of 60 gives 38 × 327.68, cut to 12,451; 22 or less gives 0, and 222 or more gives
  // 65,536.
  const double v = setting ? std::atof(setting) : 100.0;
  // 22: the integer part of 100 × 10^-0.65, the level the movie mix sits below the game's.
  // The setting is the user's: anything that is not a number at least 22 is silence, and the
  // top is twice full scale.
  const double level = v - 22.0 > 0.0 ? std::min(v - 22.0, 200.0) : 0.0;
  return int(level * 327.68);
}

// Null when there is no renderer or it is of another kind, so each caller tests the result.
ZRenderWintelD3D* ZWintelVideo::Renderer() const { return dynamic_cast<ZRenderWintelD3D*>(GetCurrentRender()); }

int ZWintelVideo::GetVideoWidth() const { return m_pDecoder ? m_pDecoder->GetWidth() : 0; }
int ZWintelVideo::GetVideoHeight() const { return m_pDecoder ? m_pDecoder->GetHeight() : 0; }

void ZWintelVideo::Open(const char* name) {
  m_Path[0] = 0;
  const int n = std::snprintf(m_Path, sizeof m_Path, "%s%s", name ? name : "", kExtension);
  // snprintf returns the length the whole path would need, so a value at or above the buffer size
  // means it was cut. The path is then emptied, which Begin treats as no file.
  if (n < 0 || std::size_t(n) >= sizeof m_Path) {
    Log("Video: the path of \"%s\" is longer than %zu characters", name ? name : "", sizeof m_Path - 1);
    m_Path[0] = 0;
    return;
  }
  std::replace(m_Path, m_Path + n, '\\', '/');
}

void ZWintelVideo::Begin() {
  s_pCurrentVideo = this;
  m_bStarted = false;
  m_nFramesShown = 0;
  m_nFramesDropped = 0;
  m_nSoundFrame = 0;
  m_nSoundPosition = m_nSoundQueued = m_nSoundDropped = 0;
  std::string error;
  m_pDecoder = m_Path[0] ? video::VideoDecoder::OpenFile(m_Path, &error) : nullptr;
  if (!m_pDecoder) {
    // A missing or damaged file ends the video at once; the player stops at its next update.
    Log("Video: %s: %s; the video is skipped", m_Path[0] ? m_Path : "(no path)",
        m_Path[0] ? error.c_str() : "no file");
    // m_bOpened is not set on this path, so DrawFrame and Close return at once.
    m_bFinished = true;
    return;
  }
  m_bOpened = true;
  const video::VideoHeader& header = m_pDecoder->GetHeader();
  Log("Video: %s: %ux%u, %u frames at %u/%u a second, %s, %d subtitles", m_Path, header.width, header.height,
      header.frameCount, header.rateNumerator, header.rateDenominator, header.soundRate ? "with sound" : "silent",
      m_iSubtitleCount);
  if (header.soundRate && g_pSys)
    if (ZSoundModule* sound = g_pSys->GetSoundEngine()) {
      const char* setting = nullptr;
      const int volume = MovieVolume(g_pSys->GetVariable("Audio_Volume_Movie", &setting) ? setting : nullptr);
      m_bSound = sound->BeginMovieSound(int(header.soundRate), header.soundChannels, volume);
      if (!m_bSound) Log("Video: %s: the sound engine takes no movie sound; it plays silent", m_Path);
    }
  // The texture is blacked before the first picture, because a video smaller than the texture
  // leaves a border that CopyToBuffer is not asked to fill. Rows are cleared one by one since the
  // pitch may be larger than width × 4 bytes.
  if (ZRenderWintelD3D* render = Renderer()) {
    if (!render->CreateVideoTexture(GetVideoWidth(), GetVideoHeight()))
      Log("Video: %s: no video texture of %dx%d; nothing is drawn", m_Path, GetVideoWidth(), GetVideoHeight());
    int pitch = 0, width = 0, height = 0;
    if (auto* bits = static_cast<std::uint8_t*>(render->LockVideoTexture(pitch, width, height))) {
      for (int row = 0; row < height; ++row) std::memset(bits + std::size_t(row) * std::size_t(pitch), 0, std::size_t(width) * 4);
      render->UnlockVideoTexture();
    }
  }
}

void ZWintelVideo::StartSubtitles() {
  ZBaseVideo::StartSubtitles();
  // A video that did not open leaves presentation with the renderer, so the game's own frames keep
  // appearing.
  if (m_bOpened)
    if (ZRenderWintelD3D* render = Renderer()) render->SetExternalPresentation(true);
}

void ZWintelVideo::EndSubtitles() {
  ZBaseVideo::EndSubtitles();
  // After Close this returns here and external presentation would stay on, so call it while the
  // video is still open.
  if (!m_bOpened) return;
  ZRenderWintelD3D* render = Renderer();
  if (!render) return;
  // Black in the texture and on both buffers, so no frame of the video stays on screen.
  for (int pass = 0; pass < 2; ++pass) {
    int pitch = 0, width = 0, height = 0;
    if (auto* bits = static_cast<std::uint8_t*>(render->LockVideoTexture(pitch, width, height))) {
      for (int row = 0; row < height; ++row) std::memset(bits + std::size_t(row) * std::size_t(pitch), 0, std::size_t(width) * 4);
      render->UnlockVideoTexture();
    }
  }
  render->SetExternalPresentation(false);
  for (int pass = 0; pass < 2; ++pass) {
    render->Clear(d3d9::clear::kTarget, 0);
    render->Present();
  }
}

// The clock runs at 1024 ticks a second. Both sides are kept as products so that no division
// rounds the comparison: at 44,100 Hz, 1024 ticks give 45,158,400, the same as track position
// 44,100 × 1024.
void ZWintelVideo::FeedSound(std::int64_t elapsed) {
  ZSoundModule* sound = m_bSound && g_pSys ? g_pSys->GetSoundEngine() : nullptr;
  if (!sound) return;
  const video::VideoHeader& header = m_pDecoder->GetHeader();
  const std::int64_t rate = header.soundRate;
  const std::size_t channels = header.soundChannels;
  if (rate <= 0 || channels == 0) return;
  // Track positions in sample frames against clock ticks: position × 1024 against ticks × rate.
  const std::int64_t now = std::max<std::int64_t>(elapsed, 0) * rate;
  // The lead is rounded down to whole ticks: 350 × 1024 / 1000 gives 358.
  const std::int64_t horizon = now + std::int64_t(kSoundLeadMs) * 1024 / 1000 * rate;
  while (m_nSoundFrame < m_pDecoder->GetFrameCount() && std::int64_t(m_nSoundPosition) * 1024 <= horizon) {
    // A failed read leaves m_nSoundFrame where it is, so the next call tries the same frame again.
    if (!m_pDecoder->ReadSound(m_nSoundFrame, m_Sound)) break;
    const std::uint64_t frames = m_Sound.size() / channels;
    const std::int64_t start = std::int64_t(m_nSoundPosition) * 1024;
    // The late part is cut off the front of the block. At 44,100 Hz and 1024 ticks, a block of
    // 1,764 sample frames starting at 43,000 is 1,100 late: those are dropped and the other 664
    // are queued. One starting at 40,000 is dropped whole.
    const std::uint64_t late = start < now ? std::min<std::uint64_t>(frames, std::uint64_t((now - start) / 1024)) : 0;
    if (late < frames)
      sound->QueueMovieSound(m_Sound.data() + late * channels, std::size_t(frames - late) * channels);
    m_nSoundQueued += frames - late;
    m_nSoundDropped += late;
    // The position moves by the whole block, dropped part included, because it is a place in the
    // track and not a count of what was queued.
    m_nSoundPosition += frames;
    ++m_nSoundFrame;
  }
}

void ZWintelVideo::DrawFrame() {
  // The clock is not stopped while the device is lost: pictures that come due in that time are
  // dropped when drawing resumes.
  if (!m_bOpened || m_bFinished || D3DState().deviceLost) return;
  const EngineTicks now = FrameClock();
  // Time counts from the first drawn call and not from Begin, so loading time does not make the
  // first frames late.
  if (!m_bStarted) {
    m_StartTime = now;
    m_bStarted = true;
  }
  const std::int64_t elapsed = std::int64_t(now) - m_StartTime;
  // Sound goes before the due test, as calls that show no new picture must still keep the stream
  // filled.
  FeedSound(elapsed);
  if (elapsed < m_pDecoder->FrameDueTicks(m_pDecoder->GetCurrentFrame())) return;
  // Behind the clock (the game updates slower than the video's rate): every frame whose
  // successor is due already is dropped unseen; the last frame due is shown.
  while (m_pDecoder->GetCurrentFrame() + 1 < m_pDecoder->GetFrameCount() &&
         elapsed >= m_pDecoder->FrameDueTicks(m_pDecoder->GetCurrentFrame() + 1)) {
    ++m_nFramesDropped;
    m_pDecoder->NextFrame();
  }
  if (!m_pDecoder->DoFrame()) {
    Log("Video: %s: %s; the video ends", m_Path, m_pDecoder->GetLastError().c_str());
    m_bFinished = true;
    return;
  }
  ZRenderWintelD3D* render = Renderer();
  if (render) {
    int pitch = 0, width = 0, height = 0;
    if (void* bits = render->LockVideoTexture(pitch, width, height)) {
      // The offsets centre the picture: 640 pixels in a texture 1024 wide start at column 192.
      m_pDecoder->CopyToBuffer(bits, pitch, width, height, (width - GetVideoWidth()) / 2, (height - GetVideoHeight()) / 2);
      render->UnlockVideoTexture();
    }
    if (render->BeginFrame()) {
      render->Clear(d3d9::clear::kTarget, 0xFF000000u);
      render->DrawVideoTexture();
    }
  }
  // Subtitles are drawn after the picture and before EndFrame, so they lie over it in the same
  // frame. The elapsed ticks are capped to fit 32 bits.
  UpdateSubtitles(std::int32_t(std::min<std::int64_t>(elapsed, INT32_MAX)));
  if (render) {
    render->EndFrame();
    render->RenderFrame();
    render->Present();
  }
  ++m_nFramesShown;
  m_pDecoder->NextFrame();
  // The call that shows the last frame also finishes the video: with 3 frames, showing frame 2
  // moves the decoder to 3, which equals the count.
  if (m_pDecoder->GetCurrentFrame() >= m_pDecoder->GetFrameCount()) m_bFinished = true;
}

void ZWintelVideo::Close() {
  // Makes a second call harmless, so FreeVideo can close a video that its owner later destroys.
  if (!m_bOpened) return;
  if (m_bSound && g_pSys)
    if (ZSoundModule* sound = g_pSys->GetSoundEngine()) sound->EndMovieSound();
  m_bSound = false;
  m_pDecoder.reset();
  if (ZRenderWintelD3D* render = Renderer()) render->ReleaseVideoTexture();
  m_bOpened = false;
}

}  // namespace vq
