// ZRenderBaseDll: the device-independent render module. One lives for the whole process (the
// system interface's render module). It reads the video options when initialised, keeps the
// installed prim and texture data blocks with a stack of saved prim states (one per stashed
// scene), and makes bone states and the level's ragdoll pool. The device module derives from
// it (ZRenderWintelDll, then the Direct3D module).
//
// Video options come from the ini file and the command line (both land in the system
// interface's variable store). A "presence" option counts when it is defined, whatever its
// value; integers read as atoi reads them. Absent options keep the construction defaults.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/system/modules/ZRenderModule.h"

namespace vq {

class IRagdollPool;

struct ZVideoOptions {
  bool stereoView = false;
  bool disableDXT = false;
  bool disablePAL = false;
  bool disableWBuffer = false;
  bool disableMultiTexture = false;
  bool trilinear = true;
  bool disableHWTnL = false;
  bool disableEMBM = false;
  bool tripleBuffering = false;
  bool debugVideo = false;
  bool disableNVExt = false;
  bool vsyncOff = false;
  bool showFrameRate = false;
  float postFilterLevel = 2.0f;
  std::int32_t antiAlias = 0;
  std::int32_t anisotropy = 0;  // 0..16
  float gamma = 1.0f;
};

// Flags the shadow passes read; set by "BlurShadows" 0 and "SelfShadows" 0.
extern bool g_bNoShadowBlur;
extern bool g_bNoSelfShadows;

class ZRenderBaseDll : public ZRenderModule {
 public:
  ZRenderBaseDll();
  ~ZRenderBaseDll() override;

  // The render module when it is a ZRenderBaseDll, else null.
  static ZRenderBaseDll* Current();

  bool Startup() override {
    Init();
    return true;
  }
  virtual void Init() { ReadVideoOptions(); }
  // Stashing a scene makes the next level's ragdoll pool and saves the prim state.
  virtual void PushSceneState();
  virtual void PopSceneState();
  // Every renderer of the stack, from the top, is detached.
  virtual void DetachRenderers() {}
  void ReadVideoOptions();
  void SetUserValue(std::uint32_t value) { m_lUserValue = value; }
  std::uint32_t GetUserValue() const { return m_lUserValue; }
  void SetDeferredValue(float value, int number) {
    m_fDeferredValue = value;
    m_iDeferredValue = number;
    m_bDeferred = value != 0.0f;
  }
  // Makes the level's ragdoll pool (there must be none yet) and installs it for the bone state;
  // DestroyRagdollPool uninstalls and frees it.
  IRagdollPool* CreateRagdollPool();
  void DestroyRagdollPool();
  IRagdollPool* GetRagdollPool() const { return m_pRagdollPool.get(); }

  // --- installed data (the blocks are malloc'd and owned by the module)
  // True while a scene's prims are installed; RenderFrame draws only then.
  virtual bool HasPrimData() const { return m_PrimData.block != nullptr; }
  void InstallPrimBlock(std::uint8_t* block, std::uint8_t* allocationEnd, std::uint8_t* dynamicBottom);
  void InstallTextureBlock(std::uint8_t* block, std::size_t position, std::size_t end);
  void FreePrimData();
  void FreeTextureData();
  // Saves (level up) or restores (level down) the installed blocks; a negative level or a
  // negative current level empties the stack. Returns the level reached.
  int SetPrimStateLevel(int level);
  int GetPrimStateLevel() const { return m_iPrimStateLevel; }

  struct InstalledData {
    std::uint8_t* texture = nullptr;
    std::uint8_t* block = nullptr;
    std::uint8_t* allocationEnd = nullptr;
    std::uint8_t* dynamicBottom = nullptr;
    std::uint8_t* textureCursor = nullptr;
    std::uint8_t* textureEnd = nullptr;
  };
  const InstalledData& Installed() const { return m_PrimData; }

  ZVideoOptions m_Options;

 private:
  std::uint32_t m_lUserValue = 0;
  InstalledData m_PrimData;
  std::uint8_t* m_pDynamicTop = nullptr;
  std::unique_ptr<IRagdollPool> m_pRagdollPool;
  int m_iPrimStateLevel = -1;
  // Saved states, newest last; each remembers the level it was saved at.
  struct SavedState {
    int level;
    InstalledData data;
  };
  std::vector<SavedState> m_SavedStates;
  float m_fDeferredValue = 0.0f;
  int m_iDeferredValue = 0;
  bool m_bDeferred = false;
};

}  // namespace vq
