#include "engine/enginedata/database/ZEngineDataBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/enginedata/controllers/CTimeOutDelete.h"
#include "engine/enginedata/controllers/ZActivateOnSpaceDebug.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/resources/ZMaterialDescriptionDB.h"
#include "engine/enginedata/particles/ZParticleClasses.h"
#include "engine/enginedata/scene/ZSceneMarksLinks.h"
#include "engine/enginedata/database/ZStandInGeoms.h"
#include "engine/enginedata/resources/ZStaticLevelData.h"
#include "engine/enginedata/controllers/ZToggleStart.h"
#include "engine/geomsbase/lights/CListUser.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/modules/ZNetPlatform.h"
#include "engine/system/memory/ZPoolAllocator.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/system/files/ZSysFile.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/text/ZString.h"
#include "engine/zstdlib/zscriptc/ZScriptCatalogue.h"

namespace vq {

namespace {

bool EndsWithNoCaseText(const std::string& text, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return text.size() >= n && CompareNoCase(text.c_str() + text.size() - n, tail) == 0;
}

bool StartsWithNoCase(const std::string& text, const std::string& head) {
  if (text.size() < head.size()) return false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    char a = text[i], b = head[i];
    if (a >= 'A' && a <= 'Z') a = char(a + 32);
    if (b >= 'A' && b <= 'Z') b = char(b + 32);
    if (a != b) return false;
  }
  return true;
}

// Calls `call` on every render window of the system interface, head first.
template <class Call>
void ForEachRenderWindow(Call call) {
  if (!g_pSys) return;
  for (ZRenderStackEntry* window = g_pSys->m_pRenderTop; window; window = window->m_pBelow) call(*window);
}

}  // namespace

void InstallEngineDataClasses() {
  LinkTimeOutDelete();
  LinkToggleStart();
  LinkActivateOnSpaceDebug();
  InstallParticleGeomClasses();
}

ZEngineDataBase::ZEngineDataBase(const char* scenePath, const ZSceneSubsystems* subsystems)
    : m_ScenePath(scenePath ? scenePath : "") {
  InstallEngineDataClasses();
  InstallStandInGeomClasses(GetGeomClassRegistry());
  if (subsystems) {
    m_Subsystems = *subsystems;
  } else {
    m_pOwnSubsystems = std::make_unique<ZRecordingSubsystems>();
    m_Subsystems = m_pOwnSubsystems->All(false);
    if (ISceneAnimation* animation = GetInstalledSceneAnimation()) m_Subsystems.animation = animation;
    if (ISceneCollision* collision = GetInstalledSceneCollision()) m_Subsystems.collision = collision;
    if (ISceneNavigation* navigation = GetInstalledSceneNavigation()) m_Subsystems.navigation = navigation;
    if (ISceneLoadingScreen* screen = GetInstalledSceneLoadingScreen()) m_Subsystems.loadingScreen = screen;
    m_Subsystems.sound = GetInstalledSceneSound();
  }
  m_CurrentScenePath = m_ScenePath;
  // Script modules are compiled against the catalogue's fixed ids: its names never get
  // dynamic ones.
  m_MessageNames.SetFixedLookup([](const char* lowerName, void*) { return FindCatalogueMessage(lowerName); },
                                nullptr);
  // The game's random numbers start afresh from the cycle counter with every scene database
  // (through the system interface, so a recorded run plays back the same numbers).
  if (g_pSys) g_pSys->SetRandomSeed(std::int32_t(g_pSys->GetCycleCount(__FILE__, __LINE__)), __FILE__, __LINE__);
}

ZEngineDataBase::~ZEngineDataBase() { UnloadScene(); }

ISceneRender* ZEngineDataBase::SceneRender() const {
  if (m_pOwnSubsystems && g_pRenderModule)
    if (ISceneRender* render = g_pRenderModule->GetSceneRender()) return render;
  return m_Subsystems.render;
}

std::int32_t ZEngineDataBase::GameTicks() const { return g_pSys ? g_pSys->GameTicks() : 0; }

// --- requests ----------------------------------------------------------------------------

void ZEngineDataBase::SetNextScene(const char* name) {
  if (!name) name = "";
  if (std::strlen(name) > ZSceneRequest::kMaxName) {
    Log("Scene: the scene name \"%.40s...\" is longer than %zu characters; the change is refused", name,
        ZSceneRequest::kMaxName);
    return;
  }
  m_Request.pending = true;
  std::size_t i = 0;
  for (; name[i]; ++i) m_Request.name[i] = name[i] == '/' ? '\\' : name[i];
  m_Request.name[i] = '\0';
}

void ZEngineDataBase::PrepareSceneChange() {
  m_nCountdown = 2;
  m_Request.pending = m_Request.sceneLoaded;
  m_Request.name[0] = '\0';
}

void ZEngineDataBase::ReloadScene() {
  if (ISceneRender* render = SceneRender()) {
    // A renderer that cannot be made now leaves the one there is; the scene reloads anyway.
    try {
      render->CreateRenderer();
    } catch (...) {
      Log("Scene: the renderer could not be prepared for the reload; the scene reloads anyway");
    }
  }
  const std::string copy = m_ScenePath;
  std::string name = copy;
  const std::size_t semicolon = copy.find(';');
  if (semicolon != std::string::npos) {
    m_ScenePath = copy.substr(semicolon + 1);
    name = copy.substr(0, semicolon);
  }
  if (m_Subsystems.sound) m_Subsystems.sound->StopAllSounds();
  SetNextScene(name.c_str());
  OpenScene();
}

void ZEngineDataBase::ReopenCurrentScene() {
  SetNextScene(m_ScenePath.c_str());
  OpenScene();
}

void ZEngineDataBase::OpenScene() {
  if (!m_Request.pending) return;
  const bool named = m_Request.name[0] != '\0';
  Mode mode = Mode::kNone;
  if (m_Request.sceneLoaded) {
    mode = named ? Mode::kReplace : Mode::kClose;
  } else if (named) {
    mode = Mode::kOpen;
  } else {
    Log("Scene: a scene change without a scene name while no scene is loaded; nothing to open");
    m_Request.pending = false;
    return;
  }
  for (int i = 0; i < 2; ++i) ForEachRenderWindow([](ZRenderStackEntry& w) { w.OnScenePreChange(); });
  if (mode == Mode::kReplace || mode == Mode::kClose) {
    PopScene(m_Request);
    m_Request.pending = false;
    m_Request.sceneLoaded = false;
    if (g_pSys) g_pSys->LockAllocations();
    ZPoolAllocator::ResetAllHighWaterMarks();
  }
  if (mode == Mode::kClose) {
    Log("Scene: closed; quitting");
    if (g_pSys) g_pSys->RequestQuit();
    return;
  }
  OpenRequestedPackage();
}

bool ZEngineDataBase::OpenRequestedPackage() {
  if (g_pGameDataFactory) g_pGameDataFactory->CreateGameData();
  PushScene(m_Request);
  // Mission briefings load at the lowest texture resolution; every other scene at the
  // configured one.
  if (g_pSys)
    g_pSys->m_iTextureResolution =
        WildcardCompare(m_Request.name, "*premission*") == 0 ? 0 : g_pSys->m_iTextureResolution2;
  const std::string scenesFolder = g_pSys ? std::string(g_pSys->GetScenesPath().c_str()) : std::string();
  const std::string projectPath = g_pSys ? std::string(g_pSys->GetProjectPath()) : std::string();
  m_ScenePath = MakeScenePath(m_Request.name, scenesFolder, m_CurrentScenePath, projectPath);
  m_CurrentScenePath = m_ScenePath;
  if (m_Subsystems.sound) m_Subsystems.sound->SetScenePath(m_ScenePath.c_str());
  if (g_pSysFile) g_pSysFile->UnmountAll();
  if (m_Subsystems.loadingScreen) m_Subsystems.loadingScreen->StartLoadingScreen(m_ScenePath.c_str());
  ResetLoadProgress();
  m_ShownProgress.clear();
  ReportLoadProgress(0, "", 0.0f);
  std::string zipPath = MakeSceneDataPath(m_ScenePath, ZSceneDataKind::kZip);
  TakeSavedState();
  const bool loaded = LoadPackage(zipPath);
  if (g_pSysFile) g_pSysFile->UnmountAll();
  m_Request.pending = false;
  m_Request.sceneLoaded = loaded;
  if (g_pSys) g_pSys->UnlockAllocations();
  if (m_Subsystems.loadingScreen) m_Subsystems.loadingScreen->StopLoadingScreen();
  if (g_pSys) g_pSys->ResetTimerBase();
  ForEachRenderWindow([](ZRenderStackEntry& w) { w.OnScenePostLoad(); });
  if (!loaded) {
    Log("Scene: %s", m_LoadError.c_str());
    if (g_pGameDataFactory) g_pGameDataFactory->DestroyGameData();
  }
  return loaded;
}

std::string ZEngineDataBase::MakeScenePath(const char* requested, const std::string& scenesFolder,
                                           const std::string& currentScenePath,
                                           const std::string& projectPath) {
  std::string name = requested ? requested : "";
  if (name.find('.') == std::string::npos)
    name += EndsWithNoCaseText(currentScenePath, ".zip") ? ".zip" : ".gms";
  const bool hasColon = name.find(':') != std::string::npos;
  // A name in the scenes folder as it lies below the project path ("SCENES\\m01") is that
  // folder's scene: only the project path goes in front.
  if (!hasColon && !projectPath.empty() && scenesFolder.size() > projectPath.size() &&
      StartsWithNoCase(scenesFolder, projectPath)) {
    const std::string below = scenesFolder.substr(projectPath.size());
    if (name.size() > below.size() && StartsWithNoCase(name, below) &&
        (name[below.size()] == '\\' || name[below.size()] == '/'))
      name = projectPath + name;
  }
  if (EndsWithNoCaseText(name, ".gms")) {
    if (hasColon || scenesFolder.empty() || StartsWithNoCase(name, scenesFolder)) return name;
    if (scenesFolder.back() == ':') return scenesFolder + name;
    return scenesFolder + "\\" + name;
  }
  if (name.empty()) return name;
  // A scene path made here before (the current scene, opened again by a reload) already
  // starts with the scenes folder and its separator: joining it again would name a folder
  // inside the scenes folder that is not there.
  const bool inFolder = !scenesFolder.empty() && name.size() > scenesFolder.size() &&
                        StartsWithNoCase(name, scenesFolder) &&
                        (name[scenesFolder.size()] == '\\' || name[scenesFolder.size()] == '/');
  std::string path = hasColon || inFolder ? name : scenesFolder + "\\" + name;
  if (path.find('.') == std::string::npos) path += ".gms";
  return path;
}

void ZEngineDataBase::PushScene(ZSceneRequest& request) {
  request.deferredUpdates = m_pContext ? (m_pContext->IsDeferringUpdates() ? 1 : 0) : 0;
  ++m_nPushDepth;
  if (ISceneRender* render = SceneRender()) render->SetSceneName("");
  if (!m_pRoot) return;
  if (g_pSys && g_pSys->m_pRenderTop) g_pSys->m_pRenderTop->ClearCameras();
  if (g_pSys) {
    request.frameTime = g_pSys->Timer().m_lFrameTime;
    request.previousFrameTime = g_pSys->Timer().m_lPrevFrameTime;
    request.gameTicks = g_pSys->Timer().m_lGameTicks;
    g_pSys->ResetTimerBase();
  }
  m_MessageNames.Reset();
}

void ZEngineDataBase::PopScene(ZSceneRequest& request) {
  if (m_nPushDepth > 0) --m_nPushDepth;
  if (g_pSys) g_pSys->UnlockAllocations();
  if (m_Subsystems.sound) m_Subsystems.sound->StopScene();
  UnloadScene();
  if (ISceneRender* render = SceneRender()) render->ReleaseScene();
  if (g_pSys) g_pSys->LockAllocations();
  if (g_pSysFile) g_pSysFile->UnmountAll();
  if (g_pSys && g_pSys->m_pRenderTop) g_pSys->m_pRenderTop->ClearCameras();
  if (g_pSys && request.gameTicks) {
    g_pSys->Timer().m_lFrameTime = request.frameTime;
    g_pSys->Timer().m_lPrevFrameTime = request.previousFrameTime;
    g_pSys->ResetTimerBase();
    g_pSys->Timer().m_lGameTicks = request.gameTicks;
  }
}

void ZEngineDataBase::CloseScene() {
  if (m_Subsystems.sound) m_Subsystems.sound->StopScene();
  UnloadScene();
  if (ISceneRender* render = SceneRender()) render->ReleaseScene();
  m_Request.sceneLoaded = false;
}

ZScheduler* ZEngineDataBase::GetScheduler() {
  if (!m_pScheduler && m_pContext) {
    m_pScheduler = std::make_unique<ZScheduler>(m_SchedulerHost);
    m_pContext->SetScheduler(m_pScheduler.get());
  }
  return m_pScheduler.get();
}

void ZEngineDataBase::DestroyScheduler() {
  if (!m_pScheduler) return;
  if (m_pContext) m_pContext->SetScheduler(nullptr);
  m_pScheduler.reset();
}

void ZEngineDataBase::UnloadScene() {
  // The entries go before their events: a sleeping routine is unwound while everything it
  // may look up still exists, and no deleted event asks a manager to let go of its entry.
  DestroyScheduler();
  // What the renderer drew of the scene goes first (only a renderer with a window has any).
  if (ISceneRender* render = SceneRender(); render && g_pSys && g_pSys->m_pRenderTop)
    render->ReleaseDrawData();
  if (m_Subsystems.collision) m_Subsystems.collision->Clear();
  if (m_Subsystems.navigation) m_Subsystems.navigation->UnloadNavigation();
  if (m_Subsystems.animation) m_Subsystems.animation->UnloadAnimations();
  m_pMaterials.reset();
  m_StaticShadows.Clear();
  m_RoomStaticShadows.clear();
  if (m_bGeomFilesMounted && g_pSysFile) g_pSysFile->UnmountArchive("GeomFiles");
  m_bGeomFilesMounted = false;
  // The root's subtree, the events and the records go with the geom buffer. The services hand
  // out no root from here on: an event deleted with the tree, or one of the geoms outside it
  // (free items, clones) that go with the buffer below, may look the scene up by path, and must
  // then find no root rather than a tree half destroyed or freed.
  ZGEOM* root = m_pRoot;
  m_pRoot = nullptr;
  if (m_pContext) m_pContext->SetRootGeom(nullptr);
  if (root) ZGEOM::DeleteGeom(root);
  if (m_pContext) m_pContext->EventLists().Reset();
  m_pLightLists.reset();
  m_pGeomBuffer.reset();
  m_pContext.reset();
  if (m_pMarksLinks && &GetMarksLinks() == m_pMarksLinks.get()) SetMarksLinks(nullptr);
  m_pMarksLinks.reset();
  if (GetStaticLevelData()) FreeStaticLevelData();
  m_LevelCom.Clear();
  m_LoadedRefs.clear();
  m_IdTable.clear();
  m_DynamicList.clear();
  m_Package.Close();
  m_AnimationBlock = std::vector<std::uint8_t>();
  m_CollisionMeshes = std::vector<std::uint8_t>();
  m_CollisionIndex = std::vector<std::uint8_t>();
  m_OctreeData = std::vector<std::uint8_t>();
  m_Resources.Clear();
  ForEachRenderWindow([](ZRenderStackEntry& w) {
    w.ClearCameras();
    w.ReleaseSceneResources();
  });
  if (g_pSys) g_pSys->DeleteActionManager();
  m_MessageNames.Reset();
  const bool wasLoaded = m_bSceneLoaded;
  m_bSceneLoaded = false;
  if (wasLoaded && g_pGameDataFactory) g_pGameDataFactory->DestroyGameData();
}

// --- description -------------------------------------------------------------------------

std::string ZEngineDataBase::DescribeTree(const ZGeomLineAppendix& appendix) const {
  std::string out;
  if (!m_pRoot || !m_pGeomBuffer) return out;
  // A record's depth is its parent's plus one; parents come before their children in both
  // walks below, so each depth is found from the one noted for the parent.
  std::unordered_map<const ZBaseGeom*, int> depths;
  auto depthOf = [&](const ZBaseGeom* record) {
    const ZBaseGeom* parent = record->m_pParent;
    int depth = 0;
    if (const auto known = depths.find(parent); parent && known != depths.end()) {
      depth = known->second + 1;
    } else {
      for (const ZBaseGeom* r = parent; r; r = r->m_pParent) ++depth;
    }
    depths[record] = depth;
    return depth;
  };
  auto line = [&](const ZGEOM* geom) {
    const int depth = depthOf(geom->m_pBaseGeom);
    char text[160];
    const ZVec3& p = geom->m_pBaseGeom->m_vPosition;
    std::snprintf(text, sizeof(text), " %s ref=0x%x pos=%g,%g,%g flags=0x%x", geom->GetClassInfo()->Name(),
                  unsigned(m_pGeomBuffer->GetRefFromGeom(geom)), double(p.x), double(p.y), double(p.z),
                  unsigned(geom->m_pBaseGeom->m_Flags));
    out.append(std::size_t(depth) * 2, ' ');
    out += geom->m_pBaseGeom->GetDisplayName();
    out += text;
    if (const auto* described = dynamic_cast<const IGeomDescription*>(geom)) {
      out += ' ';
      described->DescribeSelf(out);
    }
    const char* separator = " events=";
    if (geom->m_pEventList) {
      const ZGeomEventList& list = geom->m_pEventList->m_List;
      for (int i = 0; i < list.Count(); ++i) {
        const ZEventBase* event = GetEventFromRef(list.GetAt(i));
        if (!event) continue;
        out += separator;
        out += event->GetClassName() ? event->GetClassName() : "(plain)";
        separator = ",";
      }
    }
    out += '\n';
    if (appendix) appendix(*geom, depth, out);
  };
  line(m_pRoot);
  // The geoms listed in build order are looked up again for every geom of the tree walk, so
  // they go into a hashed set: the description takes time in proportion to the geoms.
  std::unordered_set<const ZGEOM*> listed;
  listed.reserve(m_LoadedRefs.size());
  for (ZGEOMREF ref : m_LoadedRefs) {
    const ZBaseGeom* record = m_pGeomBuffer->GetBaseGeom(ref);
    if (const ZGEOM* geom = record ? record->GetGeom() : nullptr) {
      line(geom);
      listed.insert(geom);
    }
  }
  ZBaseGeom* record = m_pRoot->m_pBaseGeom;
  for (m_pRoot->NextDescendant(record); record; m_pRoot->NextDescendant(record)) {
    const ZGEOM* geom = record->GetGeom();
    if (geom && listed.count(geom) == 0) line(geom);
  }
  return out;
}

// --- progress ----------------------------------------------------------------------------

float ZEngineDataBase::ReportLoadProgress(int stage, const char*, float fraction) {
  static constexpr float kWeights[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.8f, 1.0f};
  if (stage == 6) return 0.0f;
  VQ_ASSERT_MSG(stage >= 0 && stage <= 5, "a load progress stage outside 0 to 5");
  const float progress = kWeights[stage] + (kWeights[stage + 1] - kWeights[stage]) * fraction;
  if (progress > m_fLastProgress + 0.002f) {
    m_fLastProgress = progress;
    m_ShownProgress.push_back(progress);
    if (m_Subsystems.loadingScreen) m_Subsystems.loadingScreen->SetLoadProgress(progress);
  }
  return m_fLastProgress;
}

// --- the world tick ----------------------------------------------------------------------

void ZEngineDataBase::Tick(int draw) {
  if (g_pSys) g_pSys->UnlockAllocations();
  if (m_PauseAction.IsActive()) m_bPaused = !m_bPaused;
  if (m_Subsystems.sound) m_Subsystems.sound->UpdateFrame();
  UpdateWorld();
  // The first frames after start-up and after a scene change draw nothing; then the network
  // status monitor goes in.
  if (m_nCountdown > 0) {
    draw = 0;
    if (--m_nCountdown == 0) {
      m_nCountdown = -1;
      if (g_pNetPlatform) g_pNetPlatform->InstallStatusMonitor();
    }
  }
  if (m_iRenderHold > 0) {
    --m_iRenderHold;
    draw = 0;
  }
  if (draw) {
    if (ISceneRender* render = SceneRender()) render->DrawFrame();
    if (g_pSys)
      for (ZRenderStackEntry* window = g_pSys->m_pRenderTop; window; window = window->m_pBelow) window->OnFrame();
  }
  UpdateSound();
  if (g_pSys) g_pSys->LockAllocations();
  m_pPendingDelete.reset();
  OpenScene();
  RunAutoExitCheck();
}

void ZEngineDataBase::UpdateWorld() {
  if (!m_pContext || !m_pGeomBuffer) return;
  m_pContext->GeomControl().Update();
  if (m_pScheduler) m_pScheduler->RunFrame();
  if (g_pGameData) g_pGameData->OnBeginFrame();
  if (g_pSys) g_pSys->m_lEventWalkTime = g_pSys->FrameTime();
  const EngineTicks frameTime = g_pSys ? g_pSys->FrameTime() : 0;
  m_pContext->EventLists().Walk(frameTime, m_bPaused, m_pContext->GetExclusiveEvent());
  if (g_pGameData) g_pGameData->OnEndFrame();
}

void ZEngineDataBase::UpdateSound() {
  ISceneSound* sound = m_Subsystems.sound;
  if (!sound) return;
  if (!m_bPaused && !(m_pContext && m_pContext->GetExclusiveEvent())) sound->UpdateWorld();
  sound->UpdateListener();
}

}  // namespace vq
