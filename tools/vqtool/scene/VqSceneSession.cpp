#include "tools/vqtool/scene/VqSceneSession.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "common/basic/ZComponent.h"
#include "common/basic/ZMemory.h"
#include "engine/eventsbase/actions/ZActionUsers.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/ik/ZCharacterActionUsers.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "velmor3/items/ZWQ3ItemTypes.h"

namespace vq::tool {

namespace scene_session {
constexpr std::int32_t kRandomSeed = 1;
}  // namespace scene_session

using scene_session::kRandomSeed;

VqSceneSession::VqSceneSession()
    : m_pPreviousAnimations(InstallSceneAnimation(&m_Animations)),
      m_pPreviousCollision(InstallSceneCollision(&m_Collision)),
      m_pPreviousDynamics(InstallSceneDynamics(&m_Dynamics)),
      m_pPreviousNavigation(InstallSceneNavigation(&m_Walkers)),
      m_pPreviousProjectileLinks(SetProjectileLinks(&m_ProjectileLinks)),
      m_pPreviousActionUsers(GetActionUsers()) {
  LinkLinkedObjects();
  InstallCharacterActionUsers();  // characters answer object actions themselves, as in the game
  ZComponentRegistry::Get().CreateLevel(0);
}

VqSceneSession::~VqSceneSession() {
  Unload();
  ZComponentRegistry::Get().ReleaseLevel(0);
  SetActionUsers(m_pPreviousActionUsers);
  SetProjectileLinks(m_pPreviousProjectileLinks);
  InstallSceneNavigation(m_pPreviousNavigation);
  InstallSceneDynamics(m_pPreviousDynamics);
  InstallSceneCollision(m_pPreviousCollision);
  InstallSceneAnimation(m_pPreviousAnimations);
}

bool VqSceneSession::Load(const std::string& package, std::string& error, std::vector<std::uint8_t>* control,
                          std::vector<std::uint8_t>* data) {
  if (!MakeDatabase(package, error)) return false;
  if (control && data) m_pDatabase->SetStateToLoad(std::move(*control), std::move(*data));
  if (!m_pDatabase->LoadPackage(package)) {
    error = m_pDatabase->LastLoadError();
    return false;
  }
  return true;
}

bool VqSceneSession::Load(const std::string& package, const IScenePackageSource& files, std::string& error) {
  const std::string stem = std::filesystem::path(package).stem().string();
  // As a package's load: one without a setup file is refused (nothing of it is used).
  std::vector<std::uint8_t> setup;
  if (!files.ReadFile(ZSceneDataKind::kSup, setup, error)) {
    error = "scene \"" + stem + "\", kind sup: " + error;
    return false;
  }
  if (!MakeDatabase(package, error)) return false;
  if (!m_pDatabase->LoadScene(stem, files)) {
    error = m_pDatabase->LastLoadError();
    return false;
  }
  return true;
}

namespace {

// A session's game data: the engine's, answering the item type of a template name as the
// game's own does, so that the player's item rules tell apart the kinds a scene's templates
// name.
class SessionGameData final : public ZGameData {
 public:
  std::int32_t GetItemTypeByName(const char* name) const override { return ItemTypeByName(name); }
};

}  // namespace

bool VqSceneSession::MakeDatabase(const std::string& package, std::string& error) {
  if (!FinaliseSceneClassRegistries()) {
    error = "the geom class registry refused a class";
    return false;
  }
  Unload();
  if (!g_pGameData && m_bGamesData && g_pGameDataFactory) m_bFactoryData = g_pGameDataFactory->CreateGameData() != nullptr;
  if (!g_pGameData) {
    m_pGameData = std::make_unique<SessionGameData>();
    g_pGameData = m_pGameData.get();
  }
  m_pDatabase = ZNEW ZEngineDataBase(package.c_str());
  if (g_pSys) {
    g_pSys->SetEngineDataBase(m_pDatabase);
    m_pOwner = g_pSys;
    // The database seeds the random numbers from the clock; a session plays the same every
    // time (what the particles and the shots draw depends only on the package and the frames).
    g_pSys->SetRandomSeed(kRandomSeed, __FILE__, __LINE__);
  }
  return true;
}

void VqSceneSession::Unload() {
  if (!m_pDatabase) return;
  if (!m_pOwner || m_pOwner != g_pSys) {
    // Never handed over, or its system interface is gone without deleting it.
    ZDelete(m_pDatabase);
  } else if (m_pOwner->GetEngineDataBase() == m_pDatabase) {
    m_pOwner->SetEngineDataBase(nullptr);
  }
  m_pDatabase = nullptr;
  m_pOwner = nullptr;
  if (m_pGameData && g_pGameData == m_pGameData.get()) g_pGameData = nullptr;
  m_pGameData.reset();
  if (m_bFactoryData && g_pGameDataFactory) g_pGameDataFactory->DestroyGameData();
  m_bFactoryData = false;
}

void VqSceneSession::Tick(ZSysInterface& sys, int frames) {
  ZFrameTimer& timer = sys.Timer();
  for (int i = 0; i < frames; ++i) {
    ++m_iFrame;
    // At scale 1 the count stays a whole number and the ticks are exactly m_iFrame x 1024 / 30.
    m_dScaledFrames += double(timer.GetTimeScale());
    const std::int32_t ticks = std::int32_t(std::floor(m_dScaledFrames * 1024.0 / 30.0));
    timer.m_lPrevFrameTime = timer.m_lFrameTime;
    timer.m_lFrameTime = ticks;
    timer.m_lGameTicks = ticks;
    if (m_pKeys) m_pKeys->Apply(m_iFrame, ticks);
    m_pDatabase->Tick(1);
  }
}

ZGEOM* VqSceneSession::FindGeom(const std::string& path) const {
  ZGROUP* root = m_pDatabase ? m_pDatabase->GetRoot() : nullptr;
  for (ZBaseGeom* r = root ? root->GetBaseGeom() : nullptr; r; root->NextDescendant(r))
    if (r->m_pGeom && GeomPathOf(r) == path) return r->m_pGeom;
  return nullptr;
}

bool ParseFrameCount(const char* text, int& out) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (!end || end == text || *end || n < 0 || n > 1000000) return false;
  out = int(n);
  return true;
}

std::string GeomPathOf(const ZBaseGeom* record) {
  std::string p;
  record->GetPathName(p, false);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

}  // namespace vq::tool
