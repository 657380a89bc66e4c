/*
 * Runs a scene without the game around it: it installs its own animation, collision and dynamics
 * for as long as the session lives, loads a package into a database and steps that database by a
 * fixed frame length. Load has to succeed before Tick, which uses the database unchecked, while
 * FindGeom copes with having none.
 */
#include "tools/vqtool/VqSceneSession.h"

#include <algorithm>
#include <cstdlib>

#include "common/basic/ZComponent.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq::tool {

VqSceneSession::VqSceneSession()
    : m_pPreviousAnimations(InstallSceneAnimation(&m_Animations)),
      m_pPreviousCollision(InstallSceneCollision(&m_Collision)),
      m_pPreviousDynamics(InstallSceneDynamics(&m_Dynamics)) {
  LinkLinkedObjects();
  ZComponentRegistry::Get().CreateLevel(0);
}

VqSceneSession::~VqSceneSession() {
  // The database goes first, while the services and the component level it was loaded under still
  // exist. The earlier services then return in the reverse order of their installation.
  m_pDatabase.reset();
  ZComponentRegistry::Get().ReleaseLevel(0);
  InstallSceneDynamics(m_pPreviousDynamics);
  InstallSceneCollision(m_pPreviousCollision);
  InstallSceneAnimation(m_pPreviousAnimations);
}

bool VqSceneSession::Load(const std::string& package, std::string& error, std::vector<std::uint8_t>* control,
                          std::vector<std::uint8_t>* data) {
  if (!FinaliseSceneClassRegistries()) {
    error = "the geom class registry refused a class";
    return false;
  }
  // Emptying the pointer first destroys the old database before the new one is constructed; the
  // assignment alone would let both exist for a moment.
  m_pDatabase.reset();
  m_pDatabase = std::make_unique<ZEngineDataBase>(package.c_str());
  // Both vectors are moved from, so the caller must not count on their contents afterwards.
  if (control && data) m_pDatabase->SetStateToLoad(std::move(*control), std::move(*data));
  if (!m_pDatabase->LoadPackage(package)) {
    error = m_pDatabase->LastLoadError();
    return false;
  }
  return true;
}

void VqSceneSession::Tick(ZSysInterface& sys, int frames) {
  ZFrameTimer& timer = sys.Timer();
  for (int i = 0; i < frames; ++i) {
    ++m_iFrame;
    // Time is derived from the total frame count, so the rounding never adds up: frames 1, 2 and 3
    // give 34, 68 and 102, and frame 30 gives exactly 1024.
    const std::int32_t ticks = std::int32_t(std::int64_t(m_iFrame) * 1024 / 30);
    timer.m_lPrevFrameTime = timer.m_lFrameTime;
    timer.m_lFrameTime = ticks;
    timer.m_lGameTicks = ticks;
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
  // Refuses empty text, trailing characters as in "12x", negatives and anything above a million.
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
