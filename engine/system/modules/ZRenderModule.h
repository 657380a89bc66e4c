// What the system interface needs of the renderer: the render module (made by
// `CreateD3DDll`, started and shut down with the engine, asked for an emergency stop on a
// fatal fault) and the renderer stack (a doubly linked list of renderers whose top, the current
// renderer, the system interface holds). The renderer fills these in by registering its factory
// at start-up; until then a headless module with no renderers stands in, which draws nothing and
// reports no failure because it has nothing to fail at.
// Objects the factories return are allocated with ZNEW; the system interface frees them
// with ZDelete.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/zstdlib/core/ZDllBase.h"

namespace vq {

namespace window {
struct Message;
}
class ISceneRender;
class ZDecalControlBase;
class ZPrimControlBase;
class ZRenderDevice;

// A renderer's set-up failure: a caption and a message. The system interface shows it as
// "caption: message. Using old render." and goes back to the previous render module.
class ZExceptionRender : public std::runtime_error {
 public:
  ZExceptionRender(std::string caption, const std::string& message)
      : std::runtime_error(message), m_Caption(std::move(caption)) {}
  const char* Caption() const { return m_Caption.c_str(); }

 private:
  std::string m_Caption;
};

// One renderer of the stack as the system layer and the scene database see it. A renderer made
// later goes on top: its m_pBelow is the renderer that was on top, whose m_pAbove it becomes.
// The system interface deletes the top until the stack is empty (`DeleteAttachedObjects`); a
// renderer that unlinks itself when it goes joins its neighbours.
class ZRenderStackEntry {
 public:
  ZRenderStackEntry() = default;
  virtual ~ZRenderStackEntry() = default;
  ZRenderStackEntry(const ZRenderStackEntry&) = delete;
  ZRenderStackEntry& operator=(const ZRenderStackEntry&) = delete;

  // A message the application window does not answer itself; returns the message result
  // (0: not handled).
  virtual int HandleWindowMessage(const window::Message& message) {
    (void)message;
    return 0;
  }
  virtual void OnShutdown() {}
  virtual void OnEngineStarted() {}
  // Once per drawn frame, from the world tick after the world update.
  virtual void OnFrame() {}
  // The scene database's calls around a scene: twice before a scene change is carried out;
  // once the saved state (if any) is restored during a load; once a package opening ends; and,
  // when a scene goes, its cameras and scene resources let go.
  virtual void OnScenePreChange() {}
  virtual void OnSceneStateLoaded() {}
  virtual void OnScenePostLoad() {}
  // The window's current camera (a geom handle, 0 for none) and its camera list; cameras are
  // named by their handles, as to the render device.
  virtual std::uint32_t GetCamera(int slot) {
    (void)slot;
    return 0;
  }
  virtual void AddCamera(std::uint32_t cameraRef) { (void)cameraRef; }
  virtual void ClearCameras() {}
  virtual void ReleaseSceneResources() {}
  // The cursor in client coordinates, once per frame.
  virtual void SetCursorPosition(int player, int x, int y) { (void)player, (void)x, (void)y; }
  virtual void PrintLine(const char* text) { (void)text; }
  virtual void PrintAt(int x, int y, const char* text) { (void)x, (void)y, (void)text; }
  // Called from the fatal-fault handler: must not allocate or lock.
  virtual void Emergency() {}
  // Saves the current frame under a name whose extension picks the format.
  virtual bool SaveFrame(const char* fileName) {
    (void)fileName;
    return false;
  }
  // The geoms of the entries the renderer drew in its last frame, in its entry list's order:
  // at most `max` geom references (ZGEOMREF) written to `out`; the count.
  virtual int GetDrawnGeoms(std::uint32_t* out, int max) const {
    (void)out, (void)max;
    return 0;
  }

  ZRenderStackEntry* m_pBelow = nullptr;
  ZRenderStackEntry* m_pAbove = nullptr;
};

// The render module.
class ZRenderModule : public ZDllBase {
 public:
  virtual bool Startup() { return true; }
  virtual void Shutdown() {}
  // Fatal-fault path: calls every renderer's emergency hook.
  virtual void Emergency();
  virtual void AttachWindow(void* windowHandle) { (void)windowHandle; }
  // Makes the module's renderer for the window (a window::Window*); it joins the renderer
  // stack itself. Null for a module without one (the headless stand-in); throws
  // ZExceptionRender when the device cannot be set up.
  virtual ZRenderStackEntry* CreateRenderer(void* windowHandle) {
    (void)windowHandle;
    return nullptr;
  }
  // True when presenting a frame waits for the display's refresh, which then paces the main
  // loop; the loop sleeps out the rest of each frame itself otherwise.
  virtual bool PacesFrames() const { return false; }
  // The prim control and the render device the scene's geoms talk to; null while the module
  // has none (the headless stand-in).
  virtual ZPrimControlBase* GetPrimControl() { return nullptr; }
  // The size in texels of a scene texture (its first frame); false when the module has no
  // such texture (id 0 and 2048 are the built-in white one, which has no size of its own).
  virtual bool GetTextureSize(std::uint32_t texture, std::uint32_t& width, std::uint32_t& height) {
    (void)texture, (void)width, (void)height;
    return false;
  }
  virtual ZRenderDevice* GetRenderDevice() { return nullptr; }
  // The decals of projected marks; null while the module has none.
  virtual ZDecalControlBase* GetDecalControl() { return nullptr; }
  // What a scene load hands the module its textures, materials and prims through; null while
  // the module takes none (a scene database then keeps its own stand-in for them).
  virtual ISceneRender* GetSceneRender() { return nullptr; }
};

using ZRenderModuleFactory = ZRenderModule* (*)();

// The renderer registers its factory; null restores the headless stand-in. Returns the
// previous factory (null = the stand-in).
ZRenderModuleFactory SetRenderModuleFactory(ZRenderModuleFactory factory);
// A new render module from the registered factory (the stand-in when none); null when the
// factory fails.
ZRenderModule* CreateD3DDll();

// The built-in render modules "DrawDll" may name. "Headless" is the stand-in; a renderer
// adds its own at start-up. Names compare case-blind; a name taken already is refused
// (false and a log line).
bool RegisterRenderModule(const char* name, ZRenderModuleFactory factory);
// True for a registered name, "Headless", and the empty name (the default module).
bool IsRenderModuleName(const char* name);
// The module of that name; the empty or null name gives CreateD3DDll(). Null for an
// unknown name or when the factory fails.
ZRenderModule* CreateRenderModule(const char* name);

// The current render module; the system interface sets and clears it.
extern ZRenderModule* g_pRenderModule;

}  // namespace vq
