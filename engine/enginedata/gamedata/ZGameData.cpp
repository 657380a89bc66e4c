/*
 * Passes the scene's start, end and frame calls on to the borrowed scene hook, the global input
 * system and the owned boid manager, skipping whichever is absent. Scene start also caches the aim
 * channel ids found through the host, so the host must be set before it. Between those calls the
 * object answers lookups of players, animation names, statistics and the scene path.
 */
#include "engine/enginedata/gamedata/ZGameData.h"

#include <string_view>

#include "common/basic/ZAssert.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/zstdlib/text/ZStringUtil.h"

namespace vq {

namespace {

// The aim channels of the characters' upper bodies, left and right arm.
constexpr const char* kAimChannelNames[ZGameData::kAimChannels] = {
    "E_AimL_Left", "E_AimL_Right", "E_AimL_Down", "E_AimL_Up",
    "E_AimR_Left", "E_AimR_Right", "E_AimR_Down", "E_AimR_Up",
};

}  // namespace

// Defined here because the header only forward-declares ZGameStats, and unique_ptr needs the
// complete type to delete it.
ZGameData::~ZGameData() = default;

void ZGameData::OnSerialize(ISerializerStream& stream, bool saving) {
  (void)saving;
  m_bReading = !stream.IsWriting();
}

void ZGameData::OnSceneStart() {
  if (m_pSceneHook) m_pSceneHook->OnSceneStart();
  if (g_pSysInput) {
    g_pSysInput->SceneStartHook(
        PassesNoInputOption() ? -1 : static_cast<std::int32_t>(g_pSysInput->GetOptions2()));
  }
  m_bAimChannels = false;
  bool all = true;
  for (int i = 0; i < kAimChannels; ++i) {
    const int channel =
        m_pHost ? m_pHost->FindAnimChannel(kAimChannelNames[i]) : IGameDataHost::kMissingChannel;
    // A missing channel is stored as 127, so check HasAimChannels before using an id; one miss
    // among the eight clears it.
    m_AimChannels[i] = static_cast<std::uint8_t>(channel);
    all = all && channel != IGameDataHost::kMissingChannel;
  }
  m_bAimChannels = all;
}

void ZGameData::OnSceneEnd() {
  if (m_pSceneHook) m_pSceneHook->OnSceneEnd();
  if (g_pSysInput) g_pSysInput->ResetAll(true);
}

void ZGameData::OnBeginFrame() {
  if (m_pBoidManager) m_pBoidManager->Step();
}

bool ZGameData::LoadGlobalAnimationNames(const void* block, std::size_t size) {
  return LoadNameList(
      block, size,
      [](void* user, const char* key, const char*) { static_cast<ZGameData*>(user)->m_GlobalAnimationNames.insert(key); },
      this);
}

bool ZGameData::HasGlobalAnimationName(const char* name) const {
  // The null test must come first, since a string_view cannot be built from null.
  return name && m_GlobalAnimationNames.find(std::string_view(name)) != m_GlobalAnimationNames.end();
}

ZGameStats* ZGameData::GetGameStats() {
  if (!m_pGameStats) m_pGameStats = std::make_unique<ZGameStats>();
  return m_pGameStats.get();
}

const char* ZGameData::GetSceneName() const {
  const char* path = m_pHost ? m_pHost->GetScenePath() : nullptr;
  return path ? path : "";
}

void ZGameData::SetPlayer(IGamePlayer* player, int index) {
  VQ_ASSERT_MSG(index >= 0 && index < kMaxPlayers, "a player index outside 0 to 3");
  VQ_ASSERT_MSG(player != nullptr, "a null player");
  // A taken slot keeps its player, and the listener is not handed over again; call RemovePlayer
  // first to replace one.
  if (m_pPlayers[index]) return;
  m_pPlayers[index] = player;
  if (index == 0 && m_pHost) m_pHost->SetListenerOwner(player);
}

void ZGameData::RemovePlayer(const IGamePlayer* player) {
  for (IGamePlayer*& slot : m_pPlayers)
    if (slot == player) slot = nullptr;
}

void ZGameData::SetActiveSoundList(IInterfaceSoundList* list) {
  m_pSoundList = list;
  if (list) list->SetEnabled(true);
}

// Takes ownership and destroys the previous manager; null ends the stepping.
void ZGameData::SetBoidManager(std::unique_ptr<IBoidManager> boids) { m_pBoidManager = std::move(boids); }

}  // namespace vq
