// ZLoader_Sequence_Wintel_D3D: the loading-screen player on the graphics device. Start reads the
// scene folder's sequence package (ZLoaderSequencePackage.h), uploads its pictures once as tiles
// (a texture and a four-vertex buffer each) and starts a drawing thread that draws a frame and
// sleeps 10 ms until told to quit; the load's progress drives the script. Without a sequence
// (a default scene whose name lacks "main", no package, or one that is refused, with a log line)
// the screen is black and SetProgress draws the renderer's progress bar on the calling thread.
//
// Threads: the main thread starts, feeds, pauses, resumes and ends; the drawing thread draws on
// the device and touches nothing else the main thread owns while it loads: not the renderer's
// frame (its frame count, its render entries, its reset path), not the screen size (taken at the
// start). A device lost while it draws stops its frames; the main thread hands the loss to the
// renderer once the thread has stopped. The flags between them are atomics; the script, which
// both read and the main thread feeds, is used under one lock. Pause and Resume return once the
// drawing thread has acknowledged; End stops the thread only after the sequence has played past
// its loop point (or, when it cannot get there, after its length and a margin), then joins it.
// A second start stops and joins the running thread at once before it frees what it draws.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/drawing/renderer/ZLoadingScreen.h"
#include "platform/d3d9/D3d9Device.h"

namespace vq {

class ZLoaderSequence;
class ZRenderWintelD3D;
namespace os {
class OsThread;
}  // namespace os

class ZLoader_Sequence_Wintel_D3D final : public ZLoader_Sequence_Player_Base {
 public:
  // Bytes of a tile's vertex: x, y, z, 1/w, colour, u, v.
  static constexpr std::uint32_t kVertexBytes = 28;
  static constexpr std::uint32_t kProgressBarColour = 0xFF7F0000u;

  // Draws through `render` (null: the current renderer, when it is a device renderer).
  explicit ZLoader_Sequence_Wintel_D3D(ZRenderWintelD3D* render = nullptr);
  ~ZLoader_Sequence_Wintel_D3D() override;
  ZLoader_Sequence_Wintel_D3D(const ZLoader_Sequence_Wintel_D3D&) = delete;
  ZLoader_Sequence_Wintel_D3D& operator=(const ZLoader_Sequence_Wintel_D3D&) = delete;

  // The creator the renderer's start-up installs.
  static ZLoader_Sequence_Player_Base* Create();

  void Start(const char* scenePath) override;
  void End() override;
  void SetProgress(float fraction) override;
  void Pause() override;
  void Resume() override;

  // Loads a sequence from the package's parts (the package is already read) and starts the
  // thread; what Start does after finding the archive. False (nothing kept) when no picture of
  // the script has a tile.
  bool StartSequence(const std::string& script, const struct ZLoaderSequencePackage& package,
                     const std::vector<std::uint8_t>& textures);

  bool HasSequence() const { return m_pScript != nullptr; }
  bool IsDrawing() const { return m_bActive.load(); }
  bool IsThreadRunning() const;
  int GetTileCount(int picture) const;
  // Frames the drawing thread drew.
  int GetFramesDrawn() const { return m_nFrames.load(); }
  float GetSequenceTime() const { return m_fTime.load(); }

 private:
  struct Tile {
    ZTextureRecord texture;  // holds the device texture
    std::int32_t x = 0, y = 0;
    d3d9::VertexBuffer* buffer = nullptr;
  };
  struct Picture {
    std::vector<Tile> tiles;
  };
  static void ThreadEntry(void* self);
  void DrawLoop();
  void DrawFrame();
  void WriteTile(const Tile& tile, float px, float py, float sx, float sy);
  void StartThread();
  void StopThread();
  void StopThreadNow();
  void Unload();
  void ClearAndPresent();
  ZRenderWintelD3D* Render() const;

  ZRenderWintelD3D* m_pRender;
  ZRenderWintelD3D* m_pDrawRender = nullptr;  // what the thread draws through, taken at its start
  float m_fScreenWidth = 0.0f, m_fScreenHeight = 0.0f;  // the renderer's, taken at the start
  std::unique_ptr<os::OsThread> m_pThread;
  std::unique_ptr<ZLoaderSequence> m_pScript;
  std::mutex m_ScriptLock;  // the script's progress and sampling
  std::vector<Picture> m_Pictures;
  double m_dStartSeconds = 0.0;
  std::atomic<float> m_fTime{0.0f};
  std::atomic<bool> m_bActive{true};
  std::atomic<bool> m_bPauseRequest{false};
  std::atomic<bool> m_bResumeRequest{false};
  std::atomic<bool> m_bQuit{false};
  std::atomic<bool> m_bDeviceLost{false};  // set by the thread when a Present finds it lost
  std::atomic<int> m_nFrames{0};
};

}  // namespace vq
