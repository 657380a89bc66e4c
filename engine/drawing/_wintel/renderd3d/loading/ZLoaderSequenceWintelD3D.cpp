/*
 * Plays an animated loading screen on a second thread while the main thread loads. Start locates
 * the package, StartSequence matches the script's pictures to placed tiles by name and the tiles
 * to textures by id, and StartThread takes its snapshots and launches DrawLoop. Each DrawFrame
 * samples the script at m_fTime, rewrites the tiles' corners and draws them, while SetProgress
 * feeds the same script under m_ScriptLock. m_Pictures and m_pScript carry no lock of their own as
 * containers: they are replaced only after StopThreadNow has joined the thread, and a change here
 * must keep that order.
 */
#include "engine/drawing/_wintel/renderd3d/loading/ZLoaderSequenceWintelD3D.h"

#include <algorithm>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DObjects.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/loading/ZLoaderSequencePackage.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/enginedata/resources/ZLoaderSequence.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/images/ZBitmap.h"
#include "platform/os/OsThread.h"
#include "platform/os/OsTime.h"

namespace vq {

namespace {

namespace rs = d3d9::rs;
namespace samp = d3d9::samp;
namespace tss = d3d9::tss;

// Positions are already in screen pixels (XYZRHW), so no transform applies; the flags must
// describe TileVertex field for field.
constexpr std::uint32_t kTileFvf = d3d9::fvf::kXyzRhw | d3d9::fvf::kDiffuse | d3d9::fvf::Tex(1);
// How long End waits beyond the script's length for a sequence that cannot finish.
constexpr double kEndMarginSeconds = 5.0;

struct TileVertex {
  float x, y, z, rhw;
  std::uint32_t colour;
  float u, v;
};
// The stride passed to SetStreamSource and the size of each buffer come from kVertexBytes, while
// WriteTile copies whole TileVertex values: 16 bytes of position, 4 of colour and 8 of texture
// coordinates make 28.
static_assert(sizeof(TileVertex) == ZLoader_Sequence_Wintel_D3D::kVertexBytes);

// A null name counts as empty and so gives false. Only ASCII letters are folded, whatever the
// locale.
bool ContainsMainNoCase(const char* name) {
  std::string lower(name ? name : "");
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return lower.find("main") != std::string::npos;
}

}  // namespace

// The thread object exists from construction on, so IsRunning can be asked before any sequence has
// started.
ZLoader_Sequence_Wintel_D3D::ZLoader_Sequence_Wintel_D3D(ZRenderWintelD3D* render)
    : m_pRender(render), m_pThread(std::make_unique<os::OsThread>()) {}

ZLoader_Sequence_Wintel_D3D::~ZLoader_Sequence_Wintel_D3D() {
  // A player deleted without End: its thread is told to quit at once.
  StopThreadNow();
  Unload();
}

ZLoader_Sequence_Player_Base* ZLoader_Sequence_Wintel_D3D::Create() { return new ZLoader_Sequence_Wintel_D3D(); }

// The cast gives null when the current renderer is of another kind or there is none, so callers
// must test the result.
ZRenderWintelD3D* ZLoader_Sequence_Wintel_D3D::Render() const {
  return m_pRender ? m_pRender : dynamic_cast<ZRenderWintelD3D*>(GetCurrentRender());
}

bool ZLoader_Sequence_Wintel_D3D::IsThreadRunning() const { return m_pThread->IsRunning(); }

int ZLoader_Sequence_Wintel_D3D::GetTileCount(int picture) const {
  return picture >= 0 && picture < int(m_Pictures.size()) ? int(m_Pictures[std::size_t(picture)].tiles.size()) : 0;
}

void ZLoader_Sequence_Wintel_D3D::ClearAndPresent() {
  ZRenderWintelD3D* render = Render();
  if (!render) return;
  render->Clear(1, 0);
  render->Present();
}

// The old thread is joined before anything else, because it writes m_bActive and draws on the same
// device that ClearAndPresent uses next.
void ZLoader_Sequence_Wintel_D3D::Start(const char* scenePath) {
  StopThreadNow();
  m_bPauseRequest = false;
  m_bResumeRequest = false;
  m_bActive = true;
  m_bQuit = false;
  ClearAndPresent();
  ClearAndPresent();
  if (!g_pSys || !ContainsMainNoCase(g_pSys->GetDefaultScene())) return;
  std::string path = scenePath ? scenePath : "";
  const std::size_t slash = path.find_last_of("\\/");
  // The folder keeps its slash and the scene's file name is replaced: "Scenes\M1\M1_main.gms"
  // becomes "Scenes/M1/Loader_Sequence.ZIP". A path without a slash gives the bare package name.
  path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "Loader_Sequence.ZIP";
  std::replace(path.begin(), path.end(), '\\', '/');
  ZLoaderSequencePackage package;
  std::vector<std::uint8_t> textures;
  std::string error;
  if (!ReadLoaderSequenceArchive(path.c_str(), package, textures, error)) {
    // A scene without a package is an ordinary case and stays out of the log. The test compares
    // the error text exactly, so that wording must stay in step with ReadLoaderSequenceArchive.
    if (error != "no archive") Log("loading screen: %s: %s; the progress bar shows instead", path.c_str(), error.c_str());
    return;
  }
  if (!StartSequence(package.script, package, textures))
    Log("loading screen: %s: the script shows no picture; the progress bar shows instead", path.c_str());
}

bool ZLoader_Sequence_Wintel_D3D::StartSequence(const std::string& script, const ZLoaderSequencePackage& package,
                                                const std::vector<std::uint8_t>& textures) {
  StopThreadNow();
  Unload();
  // StopThreadNow leaves m_bQuit set, even when no thread was running.
  m_bQuit = false;
  auto sequence = std::make_unique<ZLoaderSequence>();
  // The size passed includes the string's terminating zero. The script is still a local here, so a
  // failed load leaves m_pScript empty and the player falls back to the progress bar.
  if (!sequence->LoadFromXml(script.c_str(), script.size() + 1) || sequence->GetPictureCount() == 0) return false;
  ZTextureLoadReport report;
  ZTextureData data;
  data.Read(textures.data(), textures.size(), report);
  ZTextureManagerD3D* manager = D3DState().textures;
  ZDirect3DDevice* device = D3DState().device;
  // Entry i of m_Pictures belongs to picture i of the script, since DrawFrame uses one index for
  // both. A picture the package does not place therefore keeps an empty entry instead of being
  // left out.
  m_Pictures.resize(std::size_t(sequence->GetPictureCount()));
  for (int i = 0; i < sequence->GetPictureCount(); ++i) {
    const ZLoaderSequencePackage::Picture* placed = package.Find(sequence->GetPictureName(i));
    if (!placed) continue;
    for (const ZLoaderSequencePackage::Tile& t : placed->tiles) {
      const ZBitmap* bitmap = nullptr;
      // The loop runs to the end, so if two entries carry the same texture index the last one is
      // used.
      for (const ZTextureData::Entry& e : data.Entries())
        if (e.bitmap && std::uint32_t(e.bitmap->GetTextureIndex()) == t.texture) bitmap = e.bitmap;
      if (!bitmap || !manager || !device) continue;
      Tile tile;
      tile.x = t.x;
      tile.y = t.y;
      manager->CreateTextureFromBitmap(*bitmap, tile.texture);
      // Four vertices make one quad. The contents are left unset here, as WriteTile fills them on
      // each frame before the draw. Managed buffers survive a device reset without being created
      // again.
      device->CreateVertexBuffer(4 * kVertexBytes, d3d9::usage::kWriteOnly, kTileFvf, d3d9::Pool::Managed,
                                 &tile.buffer);
      m_Pictures[std::size_t(i)].tiles.push_back(std::move(tile));
    }
  }
  // The script is handed over only once the tiles are complete and before the thread starts, so no
  // lock is needed.
  m_pScript = std::move(sequence);
  StartThread();
  return true;
}

// Everything the drawing thread needs from the renderer is copied here, before it runs. A device
// already lost at this point means no frames are drawn, though the sequence's time still advances.
void ZLoader_Sequence_Wintel_D3D::StartThread() {
  m_pDrawRender = Render();
  m_fScreenWidth = m_pDrawRender ? float(m_pDrawRender->GetScreenWidth()) : 0.0f;
  m_fScreenHeight = m_pDrawRender ? float(m_pDrawRender->GetScreenHeight()) : 0.0f;
  m_bDeviceLost = D3DState().deviceLost;
  m_dStartSeconds = os::MonotonicSeconds();
  m_fTime = 0.0f;
  m_bQuit = false;
  // The drawing thread reads the platform's monotonic clock, never the system interface's
  // recorded clocks, so that a recorded run plays back the same whatever the loading screen did.
  if (!m_pThread->Start(&ThreadEntry, this)) Log("loading screen: no drawing thread; the sequence is not shown");
}

void ZLoader_Sequence_Wintel_D3D::ThreadEntry(void* self) { static_cast<ZLoader_Sequence_Wintel_D3D*>(self)->DrawLoop(); }

void ZLoader_Sequence_Wintel_D3D::DrawLoop() {
  while (!m_bQuit) {
    // Requests are taken between frames, so once Pause sees both flags clear, no frame is in
    // progress and none begins until Resume.
    if (m_bPauseRequest) {
      m_bActive = false;
      m_bPauseRequest = false;
    }
    if (m_bResumeRequest) {
      m_bActive = true;
      m_bResumeRequest = false;
    }
    if (m_bActive) DrawFrame();
    os::SleepMs(10);
  }
}

void ZLoader_Sequence_Wintel_D3D::DrawFrame() {
  ZRenderWintelD3D* render = m_pDrawRender;
  ZDirect3DDevice* device = D3DState().device;
  if (!m_pScript || !render || !device) return;
  // One time serves the whole frame, so all pictures are sampled at the same instant. It was set
  // at the end of the previous pass, and the first frame shows time 0.
  const float time = m_fTime;
  if (!m_bDeviceLost && render->BeginOffThreadScene()) {
    device->SetRenderState(rs::kZEnable, 0);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetFVF(kTileFvf);
    device->SetIndices(nullptr);
    device->SetRenderState(rs::kAlphaTestEnable, 0);
    device->SetRenderState(rs::kAlphaBlendEnable, 1);
    device->SetRenderState(rs::kSrcBlend, d3d9::blend::kSrcAlpha);
    device->SetRenderState(rs::kDestBlend, d3d9::blend::kInvSrcAlpha);
    device->SetTextureStageState(0, tss::kColorOp, d3d9::top::kModulate);
    device->SetTextureStageState(0, tss::kColorArg1, d3d9::ta::kTexture);
    // Colour and alpha are the texture multiplied by the texture factor, not by the vertex colour.
    // One render state per picture thus sets its fade and brightness, and the vertices can stay
    // white.
    device->SetTextureStageState(0, tss::kColorArg2, d3d9::ta::kTFactor);
    device->SetTextureStageState(0, tss::kAlphaOp, d3d9::top::kModulate);
    device->SetTextureStageState(0, tss::kAlphaArg1, d3d9::ta::kTexture);
    device->SetTextureStageState(0, tss::kAlphaArg2, d3d9::ta::kTFactor);
    for (std::uint32_t state : {samp::kAddressU, samp::kAddressV, samp::kAddressW})
      device->SetSamplerState(0, state, d3d9::address::kClamp);
    for (std::uint32_t state : {samp::kMinFilter, samp::kMagFilter, samp::kMipFilter})
      device->SetSamplerState(0, state, std::uint32_t(d3d9::TextureFilter::Linear));
    for (std::uint32_t s = 1; s < 4; ++s) device->SetTexture(s, nullptr);
    // Held until the frame has been presented, so a SetProgress on the main thread may wait for
    // that long, and the script cannot change between the two picture loops.
    std::lock_guard<std::mutex> lock(m_ScriptLock);
    // Script units to pixels: a script 640 wide on a 1024 pixel screen gives 1.6. The lower bound
    // of 1 prevents division by zero when the script gives no size.
    const float sx = m_fScreenWidth / std::max(m_pScript->GetScreenWidth(), 1.0f);
    const float sy = m_fScreenHeight / std::max(m_pScript->GetScreenHeight(), 1.0f);
    for (std::size_t i = 0; i < m_Pictures.size(); ++i) {
      const float px = m_pScript->GetX(int(i), time), py = m_pScript->GetY(int(i), time);
      for (const Tile& tile : m_Pictures[i].tiles) WriteTile(tile, px, py, sx, sy);
    }
    device->Clear(0, nullptr, d3d9::clear::kTarget | d3d9::clear::kZBuffer | d3d9::clear::kStencil, 0, 1.0f, 0);
    for (std::size_t i = 0; i < m_Pictures.size(); ++i) {
      // The fraction is cut, not rounded: 0.5 gives 127, and anything below 1/255 gives 0, which
      // skips the picture.
      const int opacity = int(std::clamp(m_pScript->GetOpacity(int(i), time), 0.0f, 1.0f) * 255.0f);
      if (opacity == 0) continue;
      const int multiply = int(std::clamp(m_pScript->GetMultiply(int(i), time), 0.0f, 1.0f) * 255.0f);
      // Opacity goes to the top byte and the grey level is repeated in red, green and blue:
      // opacity 127 with multiply 255 gives 0x7FFFFFFF.
      device->SetRenderState(rs::kTextureFactor, std::uint32_t(opacity) << 24 | std::uint32_t(multiply) * 0x010101u);
      for (const Tile& tile : m_Pictures[i].tiles) {
        device->SetTexture(0, tile.texture.texture);
        device->SetStreamSource(0, tile.buffer, 0, kVertexBytes);
        device->DrawPrimitive(d3d9::PrimitiveType::TriangleStrip, 0, 2);
      }
    }
    // Leaves no tile's texture or buffer bound on the device after the frame, since Unload
    // releases them later.
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    if (!render->EndOffThreadSceneAndPresent()) m_bDeviceLost = true;
    ++m_nFrames;
  }
  // Runs even when no frame could be drawn, so StopThread can still see the script finish on a
  // lost device. It measures from the start, so time spent paused counts too.
  m_fTime = float(os::MonotonicSeconds() - m_dStartSeconds);
}

void ZLoader_Sequence_Wintel_D3D::WriteTile(const Tile& tile, float px, float py, float sx, float sy) {
  if (!tile.buffer) return;
  const float x0 = px + sx * float(tile.x), y0 = py + sy * float(tile.y);
  const float x1 = x0 + sx * float(tile.texture.width), y1 = y0 + sy * float(tile.texture.height);
  // The corners run top left, bottom left, top right, bottom right, the order a two-triangle strip
  // needs to cover the quad.
  const TileVertex vertices[4] = {{x0, y0, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f},
                                  {x0, y1, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 1.0f},
                                  {x1, y0, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 0.0f},
                                  {x1, y1, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 1.0f}};
  void* bytes = nullptr;
  // Offset 0 and size 0 lock the whole buffer. If the lock fails, the tile keeps its previous
  // corners.
  if (d3d9::Succeeded(tile.buffer->Lock(0, 0, &bytes, 0)) && bytes) {
    std::memcpy(bytes, vertices, sizeof(vertices));
    tile.buffer->Unlock();
  }
}

void ZLoader_Sequence_Wintel_D3D::SetProgress(float fraction) {
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  if (m_pScript) {
    std::lock_guard<std::mutex> lock(m_ScriptLock);
    m_pScript->SetProgress(fraction);
    return;
  }
  if (fraction != 0.0f)
    if (ZRenderWintelD3D* render = Render()) render->DrawLoadingBar(fraction, kProgressBarColour, int(kProgressBarColour));
}

void ZLoader_Sequence_Wintel_D3D::Pause() {
  // Without a running thread nobody would answer the request and the wait below would never end;
  // the same holds in Resume.
  if (!m_pScript || !m_bActive || !m_pThread->IsRunning()) return;
  m_bPauseRequest = true;
  while (m_bActive || m_bPauseRequest) os::SleepMs(1);
}

void ZLoader_Sequence_Wintel_D3D::Resume() {
  if (!m_pScript || m_bActive || !m_pThread->IsRunning()) return;
  m_bResumeRequest = true;
  while (!m_bActive || m_bResumeRequest) os::SleepMs(1);
}

// The graceful stop, used by End. With a script 8 seconds long it waits at most about 13 seconds
// before cutting the sequence short.
void ZLoader_Sequence_Wintel_D3D::StopThread() {
  if (m_pThread->IsRunning()) {
    // The sequence plays out past its loop point first; a paused one cannot, and one that does
    // not finish in its length and a margin is cut short.
    const double deadline = os::MonotonicSeconds() + double(m_pScript ? m_pScript->GetLength() : 0.0f) + kEndMarginSeconds;
    for (;;) {
      {
        // The lock covers only the check and is released before the sleep; the drawing thread
        // needs it to advance the frames being waited for.
        std::lock_guard<std::mutex> lock(m_ScriptLock);
        if (!m_pScript || m_pScript->IsFinished(m_fTime)) break;
      }
      if (!m_bActive || os::MonotonicSeconds() > deadline) break;
      os::SleepMs(1);
    }
  }
  StopThreadNow();
  m_bPauseRequest = false;
  m_bResumeRequest = false;
  m_bActive = false;
}

void ZLoader_Sequence_Wintel_D3D::StopThreadNow() {
  m_bQuit = true;
  if (!m_pThread->IsRunning()) return;
  m_pThread->Join();
  // Only after the join may the main thread touch the renderer's loss handling. The exchange
  // clears the flag, so one loss is reported once.
  if (m_bDeviceLost.exchange(false) && m_pDrawRender) m_pDrawRender->NoteDeviceLost();
}

void ZLoader_Sequence_Wintel_D3D::End() {
  // Full progress has to reach the script before StopThread begins to wait for it to finish.
  SetProgress(1.0f);
  StopThread();
  ClearAndPresent();
  ClearAndPresent();
}

void ZLoader_Sequence_Wintel_D3D::Unload() {
  // The thread reads the tiles and the script without checking that they still exist, so it must
  // be gone before they are released.
  StopThreadNow();
  for (Picture& picture : m_Pictures)
    for (Tile& tile : picture.tiles) {
      ReleaseD3DObject(tile.texture.texture);
      ReleaseD3DObject(tile.buffer);
    }
  m_Pictures.clear();
  m_pScript.reset();
}

}  // namespace vq
