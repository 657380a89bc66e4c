// A scene package loaded as the tools' tests look into one: the system's clocks pinned, the
// level's runtime components, the game's render module installed while it lives (it takes
// the package's render files; no device is made) and the scene database, which goes first.
#pragma once

#include <string>

#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "fuzz/support/VqFuzzScene.h"

namespace vq::test {

class RenderModuleScene {
 public:
  explicit RenderModuleScene(const char* name) : m_Name(name), db(name) {}
  RenderModuleScene(const RenderModuleScene&) = delete;
  RenderModuleScene& operator=(const RenderModuleScene&) = delete;

  // Loads the package at `zip`; false with the reason in `error`.
  bool Load(const std::string& zip, std::string& error) {
    ZScenePackageFiles files;
    if (!LoadScenePackageFiles(zip, files, error)) return false;
    if (db.LoadScene(m_Name.c_str(), files)) return true;
    error = db.LastLoadError();
    return false;
  }

 private:
  struct Installed {
    explicit Installed(ZRenderWintelD3DDll& render) { g_pRenderModule = &render; }
    ~Installed() { g_pRenderModule = nullptr; }
  };
  std::string m_Name;
  fuzz::PinnedSystem m_Sys;
  fuzz::ScopedRuntimeComponents m_Runtime;
  ZRenderWintelD3DDll m_Render;
  Installed m_Installed{m_Render};

 public:
  ZEngineDataBase db;
};

}  // namespace vq::test
