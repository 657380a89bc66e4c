/*
 * Reads the video options from the system interface's variables and owns the installed prim and
 * texture blocks with the stack of sets saved from them. Raising the level moves the current
 * blocks onto the stack and leaves none installed; lowering it frees the current blocks and puts
 * the saved ones back. The ragdoll pool has no stack: PushSceneState makes it, PopSceneState
 * destroys it, and only one may exist at a time.
 */
#include "engine/drawing/module/ZRenderBaseDll.h"

#include <cmath>
#include <cstdlib>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/varev/ragdoll/RagdollPool.h"

namespace vq {

bool g_bNoShadowBlur = false;
bool g_bNoSelfShadows = false;

namespace {

// The text handed out is never null: an undefined or valueless variable gives an empty string, so
// callers may parse it at once.
bool Defined(const char* name, const char** text = nullptr) {
  const char* value = nullptr;
  const bool found = g_pSys && g_pSys->GetVariable(name, &value);
  if (text) *text = value ? value : "";
  return found;
}

// atoi's reading, held at the 32-bit limits.
bool ReadInt(const char* name, std::int32_t& out) {
  const char* text = nullptr;
  if (!Defined(name, &text)) return false;
  // Text without a leading number reads as 0 and still counts as found; 3000000000 is held at
  // 2147483647.
  long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  out = std::int32_t(value);
  return true;
}

}  // namespace

// Goes from level -1 to 0 through the emptying branch, so no state is saved for it.
ZRenderBaseDll::ZRenderBaseDll() { SetPrimStateLevel(0); }

ZRenderBaseDll::~ZRenderBaseDll() {
  DestroyRagdollPool();
  // The current blocks go here; the negative level below then frees those still on the stack.
  FreePrimData();
  FreeTextureData();
  SetPrimStateLevel(-1);
}

ZRenderBaseDll* ZRenderBaseDll::Current() { return dynamic_cast<ZRenderBaseDll*>(g_pRenderModule); }

void ZRenderBaseDll::ReadVideoOptions() {
  std::int32_t value = 0;
  // A value out of range turns the option off and is not held at the limit: 17 gives 0, not 16.
  if (ReadInt("Anisotropy", value)) m_Options.anisotropy = (value > 16 || value < 0) ? 0 : value;
  if (ReadInt("Antialias", value)) m_Options.antiAlias = value;
  if (Defined("DebugVideo")) m_Options.debugVideo = true;
  if (Defined("DisableDXT")) m_Options.disableDXT = true;
  const char* text = nullptr;
  // Defined without a value counts as on, and so does a number other than 0; a word reads as 0 and
  // counts as off.
  if (Defined("DisableHWTnL", &text)) m_Options.disableHWTnL = *text == '\0' || std::atoi(text) != 0;
  if (Defined("DisableMultiTexture")) m_Options.disableMultiTexture = true;
  if (Defined("DisableNVExt")) m_Options.disableNVExt = true;
  if (Defined("DisablePAL")) m_Options.disablePAL = true;
  if (ReadInt("EnableVSync", value)) m_Options.vsyncOff = value == 0;
  if (Defined("DisableWBuffer")) m_Options.disableWBuffer = true;
  if (Defined("DisableEMBM")) m_Options.disableEMBM = true;
  if (Defined("EnableTripleBuffering")) m_Options.tripleBuffering = true;
  if (Defined("GammaValue", &text)) {
    // What no ramp can be made from (not a number, an infinity) keeps the gamma it had.
    const float gamma = float(std::atof(text));
    if (std::isfinite(gamma))
      m_Options.gamma = gamma;
    else
      Log("Render options: GammaValue \"%s\" is no finite number; the gamma stays %g", text, double(m_Options.gamma));
  }
  if (Defined("ShowFrameRate")) m_Options.showFrameRate = true;
  if (ReadInt("PostFilterLOD", value)) m_Options.postFilterLevel = float(value);
  if (Defined("StereoView")) m_Options.stereoView = true;
  if (Defined("DisableTrilinearFiltering")) m_Options.trilinear = false;
  if (ReadInt("BlurShadows", value)) g_bNoShadowBlur = value == 0;
  if (ReadInt("SelfShadows", value)) g_bNoSelfShadows = value == 0;
}

void ZRenderBaseDll::PushSceneState() {
  CreateRagdollPool();
  SetPrimStateLevel(m_iPrimStateLevel + 1);
}

void ZRenderBaseDll::PopSceneState() {
  DestroyRagdollPool();
  if (ZRender* render = GetCurrentRender()) {
    // The deferred values went to a renderer slot nothing implements.
    render->SetRenderMode(1);
  }
  m_bDeferred = false;
  SetPrimStateLevel(m_iPrimStateLevel - 1);
}

IRagdollPool* ZRenderBaseDll::CreateRagdollPool() {
  VQ_ASSERT_MSG(!m_pRagdollPool, "the level's ragdoll pool exists already");
  m_pRagdollPool = std::make_unique<RagdollPool>();
  // The bone state of the characters takes its ragdolls from here while the scene is up.
  SetRagdollPool(m_pRagdollPool.get());
  return m_pRagdollPool.get();
}

void ZRenderBaseDll::DestroyRagdollPool() {
  if (!m_pRagdollPool) return;
  // Another pool may have been installed since, and that one stays. This has to come before the
  // reset, or the bone state would keep a pointer to a freed pool.
  if (vq::GetRagdollPool() == m_pRagdollPool.get()) SetRagdollPool(nullptr);
  m_pRagdollPool.reset();
}

// Takes over the malloc'd block. The block before it is freed first, so the block already
// installed must not be passed again.
void ZRenderBaseDll::InstallPrimBlock(std::uint8_t* block, std::uint8_t* allocationEnd, std::uint8_t* dynamicBottom) {
  FreePrimData();
  m_PrimData.block = block;
  m_PrimData.allocationEnd = allocationEnd;
  m_PrimData.dynamicBottom = dynamicBottom;
  m_pDynamicTop = allocationEnd;
}

void ZRenderBaseDll::InstallTextureBlock(std::uint8_t* block, std::size_t position, std::size_t end) {
  FreeTextureData();
  m_PrimData.texture = block;
  m_PrimData.textureCursor = block ? block + position : nullptr;
  m_PrimData.textureEnd = block ? block + end : nullptr;
}

void ZRenderBaseDll::FreePrimData() {
  std::free(m_PrimData.block);
  m_PrimData.block = m_PrimData.allocationEnd = m_PrimData.dynamicBottom = nullptr;
  m_pDynamicTop = nullptr;
}

void ZRenderBaseDll::FreeTextureData() {
  std::free(m_PrimData.texture);
  m_PrimData.texture = m_PrimData.textureCursor = m_PrimData.textureEnd = nullptr;
}

// Going from 0 to 2 saves two entries, for levels 0 and 1, the second without blocks; going back
// to 0 frees what is current at each step and restores the entry below.
int ZRenderBaseDll::SetPrimStateLevel(int level) {
  // This branch leaves the blocks in m_PrimData alone; only the saved ones are freed.
  if (m_iPrimStateLevel < 0 || level < 0) {
    // Emptying the stack lets go of the blocks it saved.
    for (SavedState& state : m_SavedStates) {
      std::free(state.data.block);
      std::free(state.data.texture);
    }
    m_SavedStates.clear();
    m_iPrimStateLevel = level;
    return level;
  }
  while (m_iPrimStateLevel < level) {
    m_SavedStates.push_back({m_iPrimStateLevel, m_PrimData});
    // Ownership has moved to the saved entry. Without this reset the same blocks would be freed
    // twice.
    m_PrimData = InstalledData{};
    m_pDynamicTop = nullptr;
    ++m_iPrimStateLevel;
  }
  while (m_iPrimStateLevel > level) {
    VQ_ASSERT_MSG(!m_SavedStates.empty() && m_SavedStates.back().level == m_iPrimStateLevel - 1,
                  "saved prim state of another level");
    FreeTextureData();
    FreePrimData();
    m_PrimData = m_SavedStates.back().data;
    // The dynamic top is not part of the saved data and starts again at the allocation end.
    m_pDynamicTop = m_PrimData.allocationEnd;
    m_SavedStates.pop_back();
    --m_iPrimStateLevel;
  }
  return m_iPrimStateLevel;
}

}  // namespace vq
