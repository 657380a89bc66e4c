// The load sequence of the scene database: the package's files in their fixed order, each to
// its consumer, then the geom tree, the properties, the named values, what refers to geoms
// by id (rooms, light lists, the material table), the octree data and the init stages.
// ZScenePackage::Open checks the geom data, the scene data block's offsets and the property
// stream before the first step; the blocks handed on whole (stored event data, animations,
// geometry files, octree data, light lists, the material table) are checked where they are
// used, and any fault fails the load with the scene and the kind named.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/resources/ZMaterialDescriptionDB.h"
#include "engine/enginedata/scene/ZSceneMarksLinks.h"
#include "engine/enginedata/resources/ZStaticLevelData.h"
#include "engine/geomsbase/lights/CListUser.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/system/config/CConfiguration.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/modules/ZPrimControlBase.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/system/files/ZSysFile.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "engine/zstdlib/files/ZFile.h"
#include "engine/zstdlib/files/ZFileZip.h"
#include "engine/zstdlib/streams/ZStream.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

namespace {

constexpr std::int32_t kRoomClass = 0x100021;
constexpr std::int32_t kCameraClass = 0x400003;
constexpr std::uint32_t kRecordBytes = 112;
constexpr std::uint32_t kMaterialSlack = 0x20000;
constexpr std::uint32_t kPrimitiveSlack = 0x60000;
constexpr int kPrimTypeFlatArea = 11;
// "WeaponHashes" holds at most this many integers.
constexpr std::int32_t kMaxWeaponHashes = 1024;
// The most memory one scene's geom and event buffers may ask for; more is damaged data.
constexpr std::uint64_t kMaxBufferBytes = 1ull << 30;

class BytesInput final : public IInputStream {
 public:
  BytesInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::int64_t Read(void* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, m_size - m_at);
    if (n) std::memcpy(buffer, m_data + m_at, n);
    m_at += n;
    return static_cast<std::int64_t>(n);
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

// The files of the scene being opened, through the file services by the names its scene path
// gives them: the mounted package answers first, then the disk.
class SysFileSceneSource final : public IScenePackageSource {
 public:
  explicit SysFileSceneSource(std::string scenePath) : m_scenePath(std::move(scenePath)) {}
  std::int64_t FileSize(ZSceneDataKind kind) const override {
    const std::string path = MakeSceneDataPath(m_scenePath, kind);
    return path.empty() ? -1 : g_pSysFile->GetFileSize(path.c_str(), false);
  }
  bool ReadFile(ZSceneDataKind kind, std::vector<std::uint8_t>& bytes, std::string& error) const override {
    const std::string path = MakeSceneDataPath(m_scenePath, kind);
    const std::int64_t size = path.empty() ? -1 : g_pSysFile->GetFileSize(path.c_str(), false);
    if (size < 0 || size > std::int64_t(kMaxUnpackedSize)) {
      error = "\"" + path + "\" " +
              (size < 0 ? std::string("is not in the package")
                        : std::to_string(size) + " bytes is more than a scene file may hold");
      return false;
    }
    bytes.assign(std::size_t(size), 0);
    if (size > 0 && g_pSysFile->ReadFile(path.c_str(), bytes.data(), std::uint32_t(size), 0, false) != size) {
      bytes.clear();
      error = "\"" + path + "\" cannot be read whole";
      return false;
    }
    return true;
  }

 private:
  std::string m_scenePath;
};

// The scene's message-name registry as the declared message ids see it.
class MessageRegistry final : public IMessageRegistry {
 public:
  explicit MessageRegistry(ZMessageNameRegistry& names) : m_names(names) {}
  std::int32_t RegisterMessage(const char* name, std::int32_t, std::int32_t, std::int32_t) override {
    return m_names.Register(name, 0);
  }

 private:
  ZMessageNameRegistry& m_names;
};

bool ContainsNoCase(const std::string& text, const char* part) {
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return lower.find(part) != std::string::npos;
}

std::string StemOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/:");
  std::string stem = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.resize(dot);
  return stem;
}

// A float value asked for as an integer: truncated, saturated at the integer's range, 0 for
// not a number (the value comes from the package).
std::int32_t FloatAsInt(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return std::int32_t(f);
}

bool IsPlainItem(const ZPackedItem& item) {
  switch (item.kind) {
    case ZPackedItem::kString:
    case ZPackedItem::kFloat:
    case ZPackedItem::kDouble:
    case ZPackedItem::kInt:
    case ZPackedItem::kBool:
    case ZPackedItem::kBlob:
      return true;
    default:
      return false;
  }
}

// Reads the rest of an array whose begin was just read; `elements` gets its items when all are
// plain. False when the stream breaks first.
bool ReadPlainArray(ZPackedItemReader& in, std::vector<ZPackedItem>& elements, bool& plain) {
  elements.clear();
  plain = true;
  for (;;) {
    const ZPackedItem& item = in.Next();
    if (item.kind == ZPackedItem::kArrayEnd) return true;
    if (IsPlainItem(item)) {
      if (plain) elements.push_back(item);
      continue;
    }
    plain = false;
    elements.clear();
    if (item.kind == ZPackedItem::kObjectBegin) {
      if (!in.SkipObjectBody()) return false;
    } else if (item.kind == ZPackedItem::kArrayBegin) {
      if (!in.SkipArrayBody()) return false;
    } else if (item.kind == ZPackedItem::kError || item.kind == ZPackedItem::kEnd) {
      return false;
    }
  }
}

}  // namespace

bool ZEngineDataBase::Fail(ZSceneDataKind kind, const std::string& what) {
  m_LoadError =
      "scene \"" + m_Package.SceneName() + "\", kind " + GetSceneDataKindInfo(kind).extension + ": " + what;
  return false;
}

bool ZEngineDataBase::LoadPackage(const std::string& zipPath) {
  const std::string stem = StemOf(zipPath);
  auto refuse = [&](const char* kind, const std::string& what) {
    UnloadScene();
    m_LoadError = "scene \"" + stem + "\", kind " + kind + ": " + what;
    return false;
  };
  if (g_pSysFile) {
    // The game: the package is mounted, and its files are read through the file services by
    // the names the scene path gives them (the project path cut off, the scenes folder kept).
    if (!g_pSysFile->MountArchive(zipPath.c_str(), true))
      return refuse("zip", "\"" + zipPath + "\" cannot be opened as a package");
    return LoadPackageFrom(stem, SysFileSceneSource(zipPath));
  }
  // The tools: the package file read directly, wherever it lies.
  std::string hostPath = zipPath;
  std::replace(hostPath.begin(), hostPath.end(), '\\', '/');
  FsZip_t zip;
  if (!zip.Open(hostPath.c_str(), 5)) return refuse("zip", "\"" + zipPath + "\" cannot be opened as a package");
  std::string prefix;
  if (!FindScenePackagePrefix(zip, stem, prefix))
    return refuse("gms", "\"" + zipPath + "\" holds no \"" + stem + ".gms\"");
  const bool loaded = LoadPackageFrom(stem, ZArchiveSceneSource(zip, prefix));
  zip.Close();
  return loaded;
}

bool ZEngineDataBase::LoadPackageFrom(const std::string& stem, const IScenePackageSource& source) {
  ReportLoadProgress(0, "", 1.0f);
  // The setup file is read whole and nothing of it is used; a package without one is refused.
  std::vector<std::uint8_t> setup;
  std::string error;
  if (!source.ReadFile(ZSceneDataKind::kSup, setup, error)) {
    UnloadScene();
    m_LoadError = "scene \"" + stem + "\", kind sup: " + error;
    return false;
  }
  setup = std::vector<std::uint8_t>();
  ReportLoadProgress(6, "", 0.0f);
  return LoadScene(stem, source);
}

bool ZEngineDataBase::LoadScene(const std::string& sceneName, const IScenePackageSource& source) {
  UnloadScene();
  m_LoadError.clear();
  std::string error;
  if (!m_Package.Open(sceneName, source, error)) {
    m_LoadError = error;
    UnloadScene();
    return false;
  }
  Log("Scene: loading \"%s\" (%zu geoms)", sceneName.c_str(), m_Package.View().GeomCount());
  m_pLoadSource = &source;
  const bool loaded = LoadSceneSteps(sceneName);
  m_pLoadSource = nullptr;
  m_Package.ReleaseLoadData();
  if (!loaded) {
    Log("Scene: the load failed: %s", m_LoadError.c_str());
    UnloadScene();
    return false;
  }
  Log("Scene: \"%s\" loaded", sceneName.c_str());
  return true;
}

bool ZEngineDataBase::HasSceneFile(ZSceneDataKind kind) const {
  return m_pLoadSource && m_pLoadSource->FileSize(kind) >= 0;
}

bool ZEngineDataBase::ReadSceneFile(ZSceneDataKind kind, std::vector<std::uint8_t>& bytes) {
  std::string error;
  if (!m_pLoadSource || !m_pLoadSource->ReadFile(kind, bytes, error)) return Fail(kind, error);
  return true;
}

bool ZEngineDataBase::LoadSceneSteps(const std::string& sceneName) {
  const ZGmsView& view = m_Package.View();
  ZSceneBlock& sceneData = m_Package.MutableSceneData();

  ClearClassCounters(GetGeomClassRegistry(), GetRoutClassRegistry());
  if (g_pSys) {
    g_pSys->ResetTimeScaleLock();
    g_pSys->SetTimeScale(1.0f);
  }
  if (g_pGameData) g_pGameData->OnSceneEnd();
  m_bPaused = false;
  // The scene's input actions, and the user's settings read again (they may have changed
  // since the last scene).
  if (g_pSys) {
    g_pSys->CreateActionManager();
    CConfiguration* settings = g_pSys->GetConfiguration();
    if (settings && !g_pSys->Options().configDisabled) settings->ReadSettings();
  }
  m_pContext = std::make_unique<ZSceneContext>();
  // A record deleted while the scene runs lets go of the renderer's entry at once, before its
  // slot can hold another record.
  m_pContext->GeomControl().SetSceneRender([this] { return SceneRender(); });
  // The preview byte: with the ini variable "Preview" defined, every scene opens as a preview,
  // flown through by its preview cameras (the default camera among them).
  m_pContext->SetPreview(g_pSys && g_pSys->GetVariable("Preview"));
  m_pMarksLinks = std::make_unique<ZSceneMarksLinks>(&m_pMaterials);
  SetMarksLinks(m_pMarksLinks.get());
  m_pContext->SetLevelValues(&m_LevelCom);
  m_pContext->SetNextSceneRequest([this](const char* name) { SetNextScene(name ? name : ""); });
  GetScheduler();
  m_pContext->SetMessageRegistry(&m_MessageNames);
  // The level's named values, as geoms read them while they load (a camera's background colour).
  m_pContext->SetLevelIntLookup([this](const char* name, std::int32_t& value) {
    const std::optional<ZLevelValue> v = FindLevelValue(name);
    if (!v) return false;
    // A geom reference (or a list's first) reads as its reference: how events find the geoms
    // the level names ("DefaultPostFilterCamera", "rCutSequenceObjects").
    value = !v->ints.empty()     ? v->ints[0]
            : !v->floats.empty() ? FloatAsInt(v->floats[0])
            : !v->refs.empty()   ? std::int32_t(v->refs[0])
                                 : 0;
    return true;
  });
  // A fresh collision world for the scene, before any of its files arrives.
  if (m_Subsystems.collision) m_Subsystems.collision->BeginScene(sceneName.c_str());
  ReportLoadProgress(1, "", 0.0f);

  // Textures, materials, the scene data block and the primitives. Each kind is read at its
  // step; what a consumer takes is borrowed for the call, and only the scene data block, the
  // animations, the collision meshes and index and the octree data stay with the scene.
  ISceneRender* render = SceneRender();
  ReportLoadProgress(2, "", 0.0f);
  {
    std::vector<std::uint8_t> tex;
    if (!ReadSceneFile(ZSceneDataKind::kTex, tex)) return false;
    std::string error;
    if (render && !render->LoadTextures(tex.data(), tex.size(), error)) return Fail(ZSceneDataKind::kTex, error);
  }
  ReportLoadProgress(2, "", 0.15f);
  if (HasSceneFile(ZSceneDataKind::kMat)) {
    std::vector<std::uint8_t> mat;
    if (!ReadSceneFile(ZSceneDataKind::kMat, mat)) return false;
    std::string error;
    const auto progress = [this](float fraction) { ReportLoadProgress(2, "", fraction); };
    if (render && !render->LoadMaterials(mat.data(), mat.size(), mat.size() + kMaterialSlack, error, progress))
      return Fail(ZSceneDataKind::kMat, error);
  }
  ReportLoadProgress(2, "", 0.25f);
  // The scene data block stays with the package for the life of the scene.
  m_pContext->SetSceneDataBlock(sceneData.Data(), std::uint32_t(sceneData.Size()));
  ReportLoadProgress(2, "", 0.34f);
  std::vector<std::uint8_t> prm;
  if (!ReadSceneFile(ZSceneDataKind::kPrm, prm)) return false;
  ReportLoadProgress(2, "", 0.42f);

  // An empty text file leaves the scene without texts.
  if (HasSceneFile(ZSceneDataKind::kLoc)) {
    std::vector<std::uint8_t> loc;
    if (!ReadSceneFile(ZSceneDataKind::kLoc, loc)) return false;
    std::string what;
    if (!loc.empty() && (!m_Resources.LoadFromMemory(loc.data(), loc.size()) || !m_Resources.Validate(what))) {
      m_Resources.Clear();
      return Fail(ZSceneDataKind::kLoc, "the localised text tree is damaged: " + what);
    }
  }
  std::vector<std::uint8_t> snd;
  const bool hasSound = m_Subsystems.sound && HasSceneFile(ZSceneDataKind::kSnd);
  if (hasSound && !ReadSceneFile(ZSceneDataKind::kSnd, snd)) return false;
  ReportLoadProgress(2, "", 0.57f);
  // The animations are kept whole; their tag-4 chunk goes to the animation database below.
  if (HasSceneFile(ZSceneDataKind::kAnm)) {
    if (!ReadSceneFile(ZSceneDataKind::kAnm, m_AnimationBlock)) return false;
    if (!m_AnimationBlock.empty() && !SerializedChunkValidate(m_AnimationBlock.data(), m_AnimationBlock.size()))
      return Fail(ZSceneDataKind::kAnm,
                  "the chunk tree does not fit its " + std::to_string(m_AnimationBlock.size()) + " bytes");
  }
  ReportLoadProgress(2, "", 0.71f);
  if (HasSceneFile(ZSceneDataKind::kRmc)) {
    if (!ReadSceneFile(ZSceneDataKind::kRmc, m_CollisionMeshes)) return false;
    if (m_Subsystems.collision) m_Subsystems.collision->LoadMeshes(m_CollisionMeshes.data(), m_CollisionMeshes.size());
  }
  if (HasSceneFile(ZSceneDataKind::kRmi)) {
    if (!ReadSceneFile(ZSceneDataKind::kRmi, m_CollisionIndex)) return false;
    if (m_Subsystems.collision) m_Subsystems.collision->LoadMeshIndex(m_CollisionIndex.data(), m_CollisionIndex.size());
  }
  // The octree data is read once per scene.
  if (m_OctreeData.empty() && m_pLoadSource->FileSize(ZSceneDataKind::kOct) > 0 &&
      !ReadSceneFile(ZSceneDataKind::kOct, m_OctreeData))
    return false;
  if (m_Subsystems.sound && m_pLoadSource->FileSize(ZSceneDataKind::kSgp) > 0) {
    std::vector<std::uint8_t> sgp;
    if (!ReadSceneFile(ZSceneDataKind::kSgp, sgp)) return false;
    m_Subsystems.sound->LoadSoundGraph(sgp.data(), sgp.size());
  }
  CreateStaticLevelData();
  if (HasSceneFile(ZSceneDataKind::kSgd)) {
    std::vector<std::uint8_t> sgd;
    if (!ReadSceneFile(ZSceneDataKind::kSgd, sgd)) return false;
    SetStaticLevelData(std::move(sgd));
  }
  ReportLoadProgress(2, "", 0.86f);
  if (!LoadGeometryFiles()) return false;
  ReportLoadProgress(2, "", 1.0f);
  if (m_Subsystems.sound) {
    if (hasSound) {
      m_Subsystems.sound->LoadSoundData(snd.data(), snd.size());
      m_Subsystems.sound->SetBankName(m_Subsystems.sound->GetDataBankName().c_str());
      snd = std::vector<std::uint8_t>();
    }
    // The wave files are opened by the sound engine itself: it gets their sizes and paths.
    for (ZSceneDataKind kind : {ZSceneDataKind::kWhd, ZSceneDataKind::kWav}) {
      const std::int64_t size = m_pLoadSource->FileSize(kind);
      if (size < 0) continue;
      const std::string path = MakeSceneDataPath(m_ScenePath, kind);
      m_Subsystems.sound->SetWaveFile(GetSceneDataKindInfo(kind).extension, size, path.c_str());
    }
  }

  // The game's blocks of the scene data (their offsets were checked with the geom data).
  if (g_pGameData && view.WeaponTablesOffset() != 0)
    g_pGameData->SetWeaponTables(sceneData.Data() + view.WeaponTablesOffset());
  if (g_pGameData && view.GameDataOffset() != 0) {
    const std::uint8_t* block = sceneData.Data() + view.GameDataOffset();
    g_pGameData->SetLevelBlock(block);
    if (!g_pGameData->LoadGlobalAnimationNames(block, sceneData.Size() - view.GameDataOffset()))
      Log("Scene \"%s\": the game-data block's animation-name list is damaged; the names after the damage are left out",
          sceneName.c_str());
  }
  if (render) render->BeginPrimitives();
  if (view.WeaponTablesOffset() != 0 && ContainsNoCase(m_CurrentScenePath, "_main") && !PurgeWeapons())
    return false;
  if (render) {
    const std::size_t used = render->PreparePrimitives(prm.data(), prm.size());
    if (used > prm.size())
      return Fail(ZSceneDataKind::kPrm, "the renderer claims more primitive bytes than the file holds");
    render->FinishPrimitives(used + kPrimitiveSlack);
  }
  prm = std::vector<std::uint8_t>();

  m_pMaterials = std::make_unique<ZMaterialDescriptionDB>();
  std::string what;
  const std::uint32_t materialsAt = view.MaterialTableOffset();
  if (!m_pMaterials->Attach(sceneData.Data() + materialsAt, sceneData.Size() - materialsAt, what))
    return Fail(ZSceneDataKind::kBuf, "the material description table: " + what);
  if (!LoadAnimationChunk()) return false;
  std::uint32_t navLength = 0;
  const std::uint8_t* nav = view.NavigationBlock(navLength);
  if (nav && m_Subsystems.navigation) m_Subsystems.navigation->BuildNavigation(nav, navLength);
  std::uint32_t shadowLength = 0;
  if (const std::uint8_t* shadows = view.StaticShadowBlock(shadowLength)) {
    // A damaged block costs the scene its static shadows, not its load.
    if (!m_StaticShadows.Attach(std::vector<std::uint8_t>(shadows, shadows + shadowLength), what))
      Log("Scene \"%s\": the static-shadow block is refused: %s", sceneName.c_str(), what.c_str());
  }
  const std::uint32_t dynamicsAt = view.DynamicsBlockOffset();
  if (dynamicsAt != kGmsNoBufOffset && m_Subsystems.collision &&
      !m_Subsystems.collision->LoadDynamicsExtensions(sceneData.Data() + dynamicsAt,
                                                      sceneData.Size() - dynamicsAt))
    return Fail(ZSceneDataKind::kBuf,
                "the physics refuses the dynamics block at offset " + std::to_string(dynamicsAt));

  if (g_pSys) g_pSys->UnlockAllocations();
  m_pContext->BeginDeferUpdates();
  if (g_pGameData && view.WeaponTablesOffset() != 0)
    g_pGameData->SetWeaponTables(sceneData.Data() + view.WeaponTablesOffset());
  if (!BuildGeoms()) return false;
  // The render window without a camera looks through the level's main camera when the level
  // names one ("MainCamera", a camera geom), else through the default one; the default camera
  // is made all the same, and without any window (headless) for the scene's own use.
  ZRenderStackEntry* window = g_pSys ? g_pSys->m_pRenderTop : nullptr;
  if (!window || window->GetCamera(0) == 0) {
    ZGEOM* camera = CreateDefaultCamera();
    if (ZGEOM* main = LevelMainCamera()) camera = main;
    if (window && camera) window->AddCamera(m_pGeomBuffer->GetRefFromGeom(camera));
  }
  if (!FinishGeoms()) return false;

  m_bSceneLoaded = true;
  m_pContext->SetSceneLoaded(true);
  if (g_pGameData) g_pGameData->OnSceneLoaded();
  if (m_Subsystems.sound) m_Subsystems.sound->SceneReady();
  if (m_bGeomFilesMounted) {
    if (g_pSysFile) g_pSysFile->UnmountArchive("GeomFiles");
    m_bGeomFilesMounted = false;
  }
  RunInitStage(1);
  if (g_pGameData) g_pGameData->OnSceneStart();
  RunInitStage(2);
  if (g_pGameData) g_pGameData->OnSceneStage2();
  ReportLoadProgress(3, "", 0.95f);
  if (m_bStateLoadPending) {
    m_bStateLoadPending = false;
    if (!RestoreState()) return Fail(ZSceneDataKind::kZip, "the saved scene state does not load");
  }
  if (g_pSys)
    for (ZRenderStackEntry* window = g_pSys->m_pRenderTop; window; window = window->m_pBelow)
      window->OnSceneStateLoaded();
  ReportLoadProgress(3, "", 1.0f);
  RunInitStage(4);
  m_pContext->BeginDeferUpdates();
  RunInitStage(5);
  m_pContext->EndDeferUpdates();
  if (m_Subsystems.collision) m_Subsystems.collision->OnSceneStarted(m_pRoot ? m_pRoot->GetBaseGeom() : nullptr);
  if (m_Subsystems.sound) m_Subsystems.sound->StartScene();
  if (render) render->SetSceneName(sceneName.c_str());
  if (g_pSys) g_pSys->LockAllocations();
  // Input given while the scene loaded is drained and forgotten.
  if (g_pSysInput) {
    g_pSysInput->Poll();
    g_pSysInput->ResetAll(true);
  }
  if (g_pGameData) g_pGameData->OnLoadFinished();
  return true;
}

// The unpacked zgf is mounted as the big file "GeomFiles" while the geoms are built.
bool ZEngineDataBase::LoadGeometryFiles() {
  ISceneRender* render = SceneRender();
  if (!HasSceneFile(ZSceneDataKind::kZgf)) {
    // Only a stale geometry tree goes: the scene's own package stays mounted, as the sound
    // engine opens its wave headers and data from it after this.
    if (g_pSysFile) g_pSysFile->UnmountArchive("GeomFiles");
    if (render) render->ResetGeometryMemory();
    return true;
  }
  if (render) render->ResetGeometryMemory();
  const ZSceneBlock& zgf = m_Package.GeometryFiles();
  if (!SerializedChunkValidate(zgf.Data(), zgf.Size()))
    return Fail(ZSceneDataKind::kZgf,
                "the unpacked geometry files are no chunk tree of " + std::to_string(zgf.Size()) + " bytes");
  if (g_pSysFile) {
    g_pSysFile->UnmountArchive("GeomFiles");
    m_bGeomFilesMounted = g_pSysFile->MountBigFile(zgf.Data(), zgf.Size(), "GeomFiles");
  }
  return true;
}

// The first chunk of tag 4 below the root of the animation file goes to the animation
// database: its data as its header gives it.
bool ZEngineDataBase::LoadAnimationChunk() {
  const std::vector<std::uint8_t>& anm = m_AnimationBlock;
  if (anm.empty() || !m_Subsystems.animation) return true;
  const std::uint32_t children = SerializedChunkChildCount(anm.data());
  for (std::uint32_t i = 0; i < children; ++i) {
    const std::uint8_t* chunk = SerializedChunkChild(anm.data(), i);
    if (!chunk || SerializedChunkTag(chunk) != 4) continue;
    const std::uint32_t sizeWord = LoadLE32(chunk + 4);
    const std::uint32_t size = sizeWord & kChunkSizeMask;
    std::uint32_t at = 8;
    if (sizeWord & (kChunkHasChildren | kChunkBlockList)) at = LoadLE32(chunk + 8);
    if (at > size) return Fail(ZSceneDataKind::kAnm, "the animation chunk's data lies past its end");
    std::string error;
    if (!m_Subsystems.animation->LoadAnimations(anm.data(), anm.size(), chunk + at, size - at, &error))
      return Fail(ZSceneDataKind::kAnm, error);
    return true;
  }
  return true;
}

bool ZEngineDataBase::PurgeWeapons() {
  if (!g_pGameData) return true;
  std::int32_t count = 0;
  std::vector<std::int32_t> pairs;
  CSharedCom* shared = g_pSharedVariables;
  if (shared && !ContainsNoCase(m_CurrentScenePath, "m00_main")) {
    shared->CopyValue(&count, sizeof count, "WeaponHashesCount", 0);
    if (count < 0 || count % 2 != 0 || count > kMaxWeaponHashes)
      return Fail(ZSceneDataKind::kBuf, "\"WeaponHashesCount\" " + std::to_string(count) +
                                            " is no even count of at most " +
                                            std::to_string(kMaxWeaponHashes));
    pairs.assign(std::size_t(kMaxWeaponHashes), 0);
    if (count &&
        shared->CopyValue(pairs.data(), kMaxWeaponHashes * 4, "WeaponHashes", 0) < std::uint32_t(count) * 4)
      return Fail(ZSceneDataKind::kBuf,
                  "\"WeaponHashes\" holds fewer than its " + std::to_string(count) + " integers");
  }
  const bool purgeBig = shared && shared->Contains("NoVelmorBigWeaponsPurge", 0);
  auto table = [](int t, int& n) {
    n = std::max(0, g_pGameData->GetWeaponTableCount(t));
    const void* p = g_pGameData->GetWeaponTable(t);
    if (!p) n = 0;
    return static_cast<const std::uint8_t*>(p);
  };
  int all = 0, kept = 0, big = 0;
  const std::uint8_t* allTable = table(0, all);
  const std::uint8_t* keptTable = table(1, kept);
  const std::uint8_t* bigTable = table(2, big);
  const std::vector<std::uint32_t> hashes =
      PurgeWeaponHashes(allTable, all, keptTable, kept, bigTable, big, pairs.data(), count, purgeBig);
  if (ISceneRender* render = SceneRender())
    for (std::uint32_t hash : hashes) render->PurgeResource(hash);
  return true;
}

std::vector<std::uint32_t> ZEngineDataBase::PurgeWeaponHashes(const std::uint8_t* all, int allCount,
                                                              const std::uint8_t* kept, int keptCount,
                                                              const std::uint8_t* big, int bigCount,
                                                              const std::int32_t* keyPairs, int keyCount,
                                                              bool purgeBig) {
  auto field = [](const std::uint8_t* table, int i, int f) {
    return LoadLE32(table + std::size_t(i) * 12 + std::size_t(f) * 4);
  };
  auto contains = [&](const std::uint8_t* table, int n, std::uint32_t hash) {
    for (int i = 0; i < n; ++i)
      if (field(table, i, 0) == hash) return true;
    return false;
  };
  std::vector<std::uint32_t> hashes(std::size_t(std::max(allCount, 0)));
  for (int i = 0; i < allCount; ++i) hashes[std::size_t(i)] = field(all, i, 0);
  std::vector<std::uint32_t> noted;
  for (int p = 0; p + 1 < keyCount; p += 2) {
    for (int i = 0; i < allCount; ++i) {
      if (field(all, i, 1) == std::uint32_t(keyPairs[p]) &&
          field(all, i, 2) == std::uint32_t(keyPairs[p + 1])) {
        noted.push_back(field(all, i, 0));
        break;
      }
    }
  }
  for (std::uint32_t& hash : hashes) {
    if (hash == 0) continue;
    if ((purgeBig && contains(big, bigCount, hash)) || contains(kept, keptCount, hash) ||
        std::find(noted.begin(), noted.end(), hash) != noted.end())
      hash = 0;
  }
  for (std::size_t i = 0; i < hashes.size(); ++i)
    for (std::size_t j = 0; j < i && hashes[i] != 0; ++j)
      if (field(all, int(j), 0) == hashes[i]) hashes[i] = 0;
  return hashes;
}

// After the build: bounds, the dynamic records, the octree data, the root's dynamic index.
bool ZEngineDataBase::FinishGeoms() {
  if (g_pSys) g_pSys->ResetClock();
  m_pContext->EndDeferUpdates();
  if (!m_pContext->IsDeferringUpdates()) m_pRoot->UpdateChildGroupBounds();
  if (m_pRoot->IsKindOf<ZROOM>()) static_cast<ZROOM*>(m_pRoot)->ComputeContentBox();
  for (const auto& entry : m_DynamicList)
    if (ZBaseGeom* record = m_pGeomBuffer->GetBaseGeom(entry.first)) record->SetDynamic(true);
  if (!ApplyOctree()) return false;
  if (m_pRoot->IsKindOf<ZTreeGroup>()) static_cast<ZTreeGroup*>(m_pRoot)->BuildDynamicIndex();
  for (const auto& [ref, flags] : m_DynamicList) {
    ZBaseGeom* record = m_pGeomBuffer->GetBaseGeom(ref);
    if (record && (flags & kGeomRoaming)) record->SetRoaming(true);
  }
  // Every record starts clean, and the renderer learns how many standard objects stand on a
  // flat area (a prim of type 11), for its per-scene object.
  ZPrimControlBase* prims = g_pRenderModule ? g_pRenderModule->GetPrimControl() : nullptr;
  int flatAreas = 0;
  ZBaseGeom* record = m_pRoot->m_pBaseGeom;
  for (; record; m_pRoot->NextDescendant(record)) {
    record->m_Flags &= ~kGeomTransformDirty;
    if (prims && record->m_RenderPrim && record->IsKindOf(&ZSTDOBJ::StaticClassEntry()) &&
        prims->GetPrimType(record->m_RenderPrim) == kPrimTypeFlatArea)
      ++flatAreas;
  }
  if (ISceneRender* render = SceneRender(); render && flatAreas > 0) render->CreateFlatAreas(flatAreas);
  return true;
}

// The octree data: a 16-byte head, the static trees of the tree groups, the collision
// blocks up to an end word of -1, then the collision octree.
bool ZEngineDataBase::ApplyOctree() {
  if (m_OctreeData.empty()) return true;
  const std::vector<std::uint8_t>& oct = m_OctreeData;
  if (!m_pRoot->IsKindOf<ZTreeGroup>()) return Fail(ZSceneDataKind::kOct, "the root keeps no static trees");
  const std::uint8_t* cursor = nullptr;
  if (!ZTreeGroup::ApplyStaticTrees(static_cast<ZTreeGroup*>(m_pRoot), oct.data(), std::uint32_t(oct.size()),
                                    m_Package.SceneName().c_str(), &cursor))
    return Fail(ZSceneDataKind::kOct, "the static trees do not fit the tree groups or the octree data");
  // The package names the trees' geoms by id.
  ZTreeGroup::MapStaticTreeItems(static_cast<ZTreeGroup*>(m_pRoot), m_OctreeData.data(),
                                 std::uint32_t(m_OctreeData.size()), m_IdTable.data(),
                                 m_IdTable.empty() ? 0 : m_IdTable.size() - 1);
  const std::uint8_t* end = oct.data() + oct.size();
  if (m_Subsystems.collision) m_Subsystems.collision->BeginOctree(oct.data(), oct.size());
  for (;;) {
    if (end - cursor < 4) return Fail(ZSceneDataKind::kOct, "the collision blocks have no end word");
    if (LoadLE32(cursor) == 0xFFFFFFFFu) break;
    // Without a collision consumer a block is stepped over by its size word (its stride).
    const std::size_t used = m_Subsystems.collision
                                 ? m_Subsystems.collision->ConsumeOctreeBlock(cursor, std::size_t(end - cursor))
                                 : (LoadLE32(cursor) >= 4 ? LoadLE32(cursor) : 0);
    if (used == 0 || used > std::size_t(end - cursor))
      return Fail(ZSceneDataKind::kOct,
                  "collision block at offset " + std::to_string(cursor - oct.data()) + " is refused");
    cursor += used;
  }
  cursor += 4;
  if (m_Subsystems.collision) m_Subsystems.collision->LoadOctree(cursor, std::size_t(end - cursor));
  return true;
}

void ZEngineDataBase::RunInitStage(int stage) {
  m_pContext->SetInitStageCount(stage);
  if (m_pRoot) m_pRoot->RunInitStages();
  m_pContext->SetEventStage(stage);
  m_pContext->EventLists().AdvanceAllToStage(stage);
}

bool ZEngineDataBase::BuildGeoms() {
  const ZGmsView& view = m_Package.View();
  const std::size_t n = view.GeomCount();
  ZGeomClassRegistry& classes = GetGeomClassRegistry();

  // Records and geom memory the class table asks for.
  std::uint64_t count = 1, bytes = 80;
  for (const ZGmsClassCount& c : view.ClassTable()) {
    const ZGeomClassEntry* cls = FindGeomClass(classes, c.classConstant);
    const std::uint64_t size = cls && cls->ObjectSize() ? cls->ObjectSize() : 16;
    count += c.instances;
    bytes += size * c.instances;
  }
  bytes += 30720;
  count += 274;
  // The default camera and the room of the root come from the same memory.
  const std::uint64_t recordBytes = std::max<std::uint64_t>(count * kRecordBytes, 0x40000);
  const std::uint64_t geomBytes = std::max<std::uint64_t>(bytes, 0x40000);
  std::uint64_t eventBase = std::max<std::uint64_t>(std::uint64_t(view.EventBytes()) + 0x57800, 0x40000);
  if (ContainsNoCase(m_CurrentScenePath, "m10_main")) eventBase = std::uint64_t(view.EventBytes()) + 0x70800;
  if (ContainsNoCase(m_CurrentScenePath, "m09_main")) eventBase = std::uint64_t(view.EventBytes()) + 0x53000;
  if (recordBytes > kMaxBufferBytes || geomBytes > kMaxBufferBytes || eventBase * 3 > kMaxBufferBytes)
    return Fail(ZSceneDataKind::kGms,
                "the class table and event size ask for more memory than a scene may use");
  m_pGeomBuffer = std::make_unique<ZGeomBuffer>(std::uint32_t(recordBytes), std::uint32_t(geomBytes), 0x14000,
                                                std::uint32_t(eventBase), &classes);

  ZBaseGeom* rootRecord = m_pGeomBuffer->CreateGeom("ROOT", kRoomClass, nullptr);
  ZGEOM* rootGeom = rootRecord ? rootRecord->GetGeom() : nullptr;
  if (!rootGeom || !rootGeom->IsKindOf<ZGROUP>())
    return Fail(ZSceneDataKind::kGms, "the root room could not be made");
  m_pRoot = static_cast<ZGROUP*>(rootGeom);
  m_pContext->SetRootGeom(m_pRoot);
  // The root keeps the scene's dynamic index.
  if (m_pRoot->IsKindOf<ZTreeGroup>()) static_cast<ZTreeGroup*>(m_pRoot)->SetHasDynamicIndex(true);

  m_IdTable.assign(std::size_t(view.HighestGeomId()) + 1, 0);
  m_LoadedRefs.clear();
  m_LoadedRefs.reserve(n);
  std::vector<ZGEOM*> built(n, nullptr);

  // Per record-kind table: its records, and per slot the first record and the ones taken.
  struct KindTable {
    std::vector<ZBaseGeom*> records;
    std::array<std::uint32_t, kGmsKindSlots> first{};
    std::array<std::uint32_t, kGmsKindSlots> taken{};
  };
  std::vector<KindTable> tables(view.KindTableCount());

  for (std::size_t i = 0; i < n; ++i) {
    const ZGmsGeom& g = view.Geom(i);
    if (i % 32 == 0) ReportLoadProgress(3, "", 0.2f * float(i) / float(n));
    KindTable& table = tables[g.kindTable];
    if (table.records.empty()) {
      std::uint32_t total = 0;
      for (std::uint32_t s = 0; s < kGmsKindSlots; ++s) {
        table.first[s] = total;
        total += view.KindCount(g.kindTable, s);
      }
      for (std::uint32_t r = 0; r < total; ++r) {
        ZBaseGeom* record = m_pGeomBuffer->AllocRecord();
        if (!record) return Fail(ZSceneDataKind::kGms, "the geom records ran out");
        table.records.push_back(record);
      }
    }
    const std::uint32_t slot = std::uint32_t(g.row) * 8 + g.drawKind;
    const std::uint32_t next = table.first[slot] + table.taken[slot];
    const std::uint32_t end =
        slot + 1 < kGmsKindSlots ? table.first[slot + 1] : std::uint32_t(table.records.size());
    if (next >= end)
      return Fail(ZSceneDataKind::kGms, "geom " + std::to_string(i) + " has no record left in its kind");
    ++table.taken[slot];
    ZBaseGeom* record = table.records[next];

    // A class registered without a create function (ZLIGHT) makes no geom: its record still
    // takes its place in the tree, its flags and its id.
    ZGeomClassEntry* cls = FindGeomClass(classes, g.classConstant);
    ZGEOM* geom = nullptr;
    if (cls && cls->create) {
      if (!m_pGeomBuffer->CreateGeom(g.name[0] ? g.name : nullptr, g.classConstant, record))
        return Fail(ZSceneDataKind::kGms,
                    "geom " + std::to_string(i) + " (\"" + g.name + "\") could not be made");
      geom = record->GetGeom();
      geom->SetInstanceNumber(cls->info.instanceCounter++);
    }
    built[i] = geom;

    m_pGeomBuffer->SetCreating(true);
    const ZGEOMREF ref = m_pGeomBuffer->GetRefFromBaseGeom(record);
    m_LoadedRefs.push_back(ref);
    if (geom && g.eventDataOffset != 0) {
      // Stored event data is a chunk tree inside the scene data block, used in place.
      const std::uint8_t* data = m_Package.SceneData().Data() + g.eventDataOffset;
      if (!SerializedChunkValidate(data, g.eventDataLength)) {
        m_pGeomBuffer->SetCreating(false);
        return Fail(ZSceneDataKind::kBuf, "the stored event data of geom " + std::to_string(i) + " (\"" +
                                              g.name + "\") is no chunk tree of its " +
                                              std::to_string(g.eventDataLength) + " bytes");
      }
      geom->GetEventList()->m_pExtraInitData = data;
    }
    // The prim is the renderer's (loaded from the prm file before the geoms); a handle it does
    // not know answers every prim query with "none". A damaged prim is refused: the geom goes
    // without it and the rest of the scene loads.
    record->m_RenderPrim = g.renderPrim;
    // Only the render module that took the scene's prm entry can check its prims.
    ZPrimControlBase* prims = g_pRenderModule && SceneRender() && SceneRender() == g_pRenderModule->GetSceneRender()
                                  ? g_pRenderModule->GetPrimControl()
                                  : nullptr;
    if (prims) {
      std::string why;
      if (g.renderPrim && !prims->CheckPrim(g.renderPrim, why)) {
        Log("scene \"%s\", kind prm: geom %d (\"%s\"): %s; the geom goes without its prim\n",
            m_Package.SceneName().c_str(), int(i), g.name, why.c_str());
        record->m_RenderPrim = 0;
      }
    }
    record->m_LightWord = (record->m_LightWord & ~kLightListIdMask) | (g.lightListId & kLightListIdMask);
    ZGROUP* parent =
        ChooseParentGroup(g, g.parent < 0 ? m_pRoot : static_cast<ZGROUP*>(built[std::size_t(g.parent)]));
    if (!parent) {
      m_pGeomBuffer->SetCreating(false);
      return Fail(ZSceneDataKind::kGms,
                  "geom " + std::to_string(i) + " (\"" + g.name + "\") has no group to join");
    }
    std::uint32_t flags = record->m_Flags | (g.word7 & 0xFFFFFu);
    if (flags & 0x8080u) {
      flags |= 0x8080u;
    } else {
      record->m_LightWord &= ~kLightListIdMask;
    }
    if (flags & kGeomDynamic) {
      if (m_DynamicList.size() >= kGmsMaxDynamic)
        return Fail(ZSceneDataKind::kGms, "more than " + std::to_string(kGmsMaxDynamic) + " dynamic geoms");
      m_DynamicList.emplace_back(ref, flags);
      flags &= ~(kGeomDynamic | kGeomRoaming);
    }
    record->ChangeFlags(flags, ~flags);
    if (!parent->AddChild(record, 1)) {
      m_pGeomBuffer->SetCreating(false);
      return Fail(ZSceneDataKind::kGms, "geom " + std::to_string(i) + " cannot join its parent");
    }
    record->ChangeFlags(flags, ~flags);
    if (geom && geom->IsKindOf<ZGROUP>()) {
      ZGROUP* group = static_cast<ZGROUP*>(geom);
      const std::uint32_t v = group->GetGroupFlags() | (g.word7 & 0xFF000000u);
      group->ChangeGroupFlags(v, ~v);
    }
    m_IdTable[g.geomId - 1] = ref;
    m_pGeomBuffer->SetCreating(false);
  }

  // The named values (geoms read them while they load), the ids, the geoms' properties, then
  // what refers to geoms by id.
  if (!ResolveDefines()) return Fail(ZSceneDataKind::kPrp, "the named values do not fit the level values");
  if (m_Subsystems.navigation) m_Subsystems.navigation->SetGeomIds(m_IdTable.data(), view.HighestGeomId());
  if (m_Subsystems.collision) m_Subsystems.collision->SetCollisionGeomIds(m_IdTable.data(), view.HighestGeomId());
  if (g_pGameData) g_pGameData->OnGeomIds(m_IdTable.data(), int(view.HighestGeomId()));
  MessageRegistry messages(m_MessageNames);
  ZMessageIdList::GetList().ResolveAll(&messages);
  const std::vector<std::uint8_t>& prp = m_Package.Properties();
  BytesInput bytesIn(prp.data(), prp.size());
  ZPackedInput input(&bytesIn, nullptr);
  ZPackedItemReader in(input);
  const bool ok = ReadProperties(input, in);
  const bool finished = input.Finish();
  if (!ok) return false;
  if (!finished) return Fail(ZSceneDataKind::kPrp, "the property stream is damaged");

  const std::uint32_t idCount = std::uint32_t(m_IdTable.size());
  ZBaseGeom* record = m_pRoot->m_pBaseGeom;
  for (; record; m_pRoot->NextDescendant(record)) {
    if (!record->m_pGeom || !record->m_pGeom->IsKindOf<ZROOM>()) continue;
    auto* room = static_cast<ZROOM*>(record->m_pGeom);
    if (!room->FixupSceneData(m_IdTable.data(), idCount, m_Package.SceneName().c_str()))
      return Fail(ZSceneDataKind::kBuf, std::string("the portals or geom lists of room \"") +
                                            room->GetName() + "\" do not fit the scene data");
  }
  AttachRoomStaticShadows();
  // The light lists the level stored, unless lighting is switched off.
  std::uint32_t lightSize = 0;
  const std::uint8_t* lightBlock = m_Package.View().LightListBlock(lightSize);
  if (lightBlock && !(g_pSys && g_pSys->Options().lightingDisabled)) {
    m_pLightLists = CListUser::CreateForScene(lightBlock, lightSize, *m_pGeomBuffer);
    if (!m_pLightLists) return Fail(ZSceneDataKind::kGms, "the light lists do not hold together");
  }

  std::uint32_t staticSize = std::uint32_t(m_Package.Geoms().Size());
  if (!m_pGeomBuffer->ReadStaticTables(m_Package.Geoms().Data(), staticSize))
    return Fail(ZSceneDataKind::kGms, "the static tables do not fit the geom data");
  if (m_pMaterials) m_pMaterials->ResolveIds(m_IdTable.data(), m_IdTable.size());
  return true;
}

void ZEngineDataBase::AttachRoomStaticShadows() {
  m_RoomStaticShadows.clear();
  const std::string& scene = m_Package.SceneName();
  std::uint32_t size = 0;
  const std::uint8_t* block = m_pContext ? m_pContext->GetSceneDataBlock(size) : nullptr;
  if (!block) size = 0;
  // Keys follow on from the scene block's, block after block.
  std::uint64_t keyBase = m_StaticShadows.Bytes().size();
  for (ZBaseGeom* record = m_pRoot ? m_pRoot->m_pBaseGeom : nullptr; record; m_pRoot->NextDescendant(record)) {
    if (!record->m_pGeom || !record->m_pGeom->IsKindOf<ZROOM>()) continue;
    const auto* room = static_cast<const ZROOM*>(record->m_pGeom);
    std::uint32_t offset = 0, length = 0;
    if (!room->GetStaticShadowData(offset, length)) continue;
    std::string what;
    ZStaticShadowBlock shadows;
    if (offset > size || length > size - offset) {
      what = "its " + std::to_string(length) + " bytes at offset " + std::to_string(offset) +
             " lie outside the scene data (" + std::to_string(size) + " bytes)";
    } else if (keyBase > 0xFFFFFFFFull) {
      what = "the scene's static-shadow blocks run past 32-bit keys";
    } else if (shadows.Attach(std::vector<std::uint8_t>(block + offset, block + offset + length), what,
                              std::uint32_t(keyBase))) {
      keyBase += length;
      m_RoomStaticShadows.emplace(record->GetRef(), std::move(shadows));
      continue;
    }
    Log("Scene \"%s\": room \"%s\": the static-shadow block is refused: %s", scene.c_str(), room->GetName(),
        what.c_str());
  }
}

const ZStaticShadowBlock* ZEngineDataBase::GetRoomStaticShadows(const ZBaseGeom* room) const {
  if (!room) return nullptr;
  const auto found = m_RoomStaticShadows.find(room->GetRef());
  return found != m_RoomStaticShadows.end() ? &found->second : nullptr;
}

ZGROUP* ZEngineDataBase::ChooseParentGroup(const ZGmsGeom&, ZGROUP* proposed) { return proposed; }

bool ZEngineDataBase::ReadProperties(ZPackedInput& input, ZPackedItemReader& in) {
  std::vector<ZSceneDefine> defines;
  std::string what;
  if (!ReadSceneDefines(in, defines, what)) return Fail(ZSceneDataKind::kPrp, what);
  const std::int32_t kControllers = input.GetKeyId("Controllers");
  const std::size_t n = m_Package.View().GeomCount();
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 32 == 0) ReportLoadProgress(3, "", std::min(1.0f, 0.7f * float(i + 1) / float(n) + 0.2f));
    // A record of a class without a create function has no geom; its values are skipped.
    const ZBaseGeom* record = m_pGeomBuffer->GetBaseGeom(m_LoadedRefs[i]);
    ZGEOM* geom = record ? record->GetGeom() : nullptr;
    const std::string which = "the properties of geom " + std::to_string(i);
    if (in.Next().kind != ZPackedItem::kObjectBegin)
      return Fail(ZSceneDataKind::kPrp, which + " are missing");
    // A geom read after its group's "Children" count must sit in that group: the values
    // belong to the tree the list describes, not to one a parent choice rearranged.
    const std::int32_t listParent = m_Package.View().Geom(i).parent;
    if (geom && listParent >= 0) {
      const ZBaseGeom* groupRecord = m_pGeomBuffer->GetBaseGeom(m_LoadedRefs[std::size_t(listParent)]);
      const ZGEOM* group = groupRecord ? groupRecord->GetGeom() : nullptr;
      if (group && geom->m_pBaseGeom->GetParent() != group->m_pBaseGeom)
        return Fail(ZSceneDataKind::kPrp, which + ": the geom is not in the group whose children it follows");
    }
    // The geom reads itself: PreLoad, its values, PostLoad (which may ask for resolution
    // passes once the whole stream is read).
    if (geom) geom->PreLoad(&input);
    if (!ReadTargetFields(input, in, dynamic_cast<IScenePropertyTarget*>(geom), geom))
      return Fail(ZSceneDataKind::kPrp, which + " are damaged");
    if (geom && !geom->PostLoad(&input) && !input.Defer(geom))
      return Fail(ZSceneDataKind::kPrp, which + " are damaged");
    const ZPackedItem& list = in.Next();
    if (list.kind != ZPackedItem::kArrayBegin || list.key != kControllers || list.integer < 0)
      return Fail(ZSceneDataKind::kPrp, which + " have no controller list");
    const std::int32_t controllers = list.integer;
    for (std::int32_t c = 0; c < controllers; ++c) {
      const ZPackedItem& nameItem = in.Next();
      if (nameItem.kind != ZPackedItem::kString)
        return Fail(ZSceneDataKind::kPrp, which + ": a controller without name");
      const std::string className = nameItem.text;
      const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), className.c_str());
      ZEventBase* event = nullptr;
      if (geom && entry) {
        // An event that cannot be made (event memory, handles or the geom's list nodes used
        // up) fails the load; only one that ends while starting is left out.
        ZEventBase* made = geom->MakeAttachedEvent(*entry);
        if (!made)
          return Fail(ZSceneDataKind::kPrp, which + ": the controller \"" + className +
                                                "\" could not be made; the scene's events are used up");
        event = StartEvent(made);
      }
      if (!entry)
        Log("Scene: controller class \"%s\" is not known; skipped with its data", className.c_str());
      if (in.Next().kind != ZPackedItem::kObjectBegin)
        return Fail(ZSceneDataKind::kPrp, which + ": a controller without data");
      if (event) event->PreLoad(&input);
      if (!ReadTargetFields(input, in, dynamic_cast<IScenePropertyTarget*>(event), nullptr) ||
          (event && !event->PostLoad(&input) && !input.Defer(event)))
        return Fail(ZSceneDataKind::kPrp, which + ": a controller's data is damaged");
      if (event && entry)
        event->SetInstanceNumber(const_cast<ZRoutClassEntry*>(entry)->info.instanceCounter++);
    }
    if (in.Next().kind != ZPackedItem::kArrayEnd)
      return Fail(ZSceneDataKind::kPrp, which + ": the controller list is damaged");
    const ZPackedItem& children = in.Next();
    if (children.kind != ZPackedItem::kCount ||
        std::uint32_t(children.integer) != m_Package.View().Geom(i).childCount)
      return Fail(ZSceneDataKind::kPrp, which + ": the child count does not match the geom list");
  }
  const ZPackedItem& repack = in.Next();
  if (repack.kind != ZPackedItem::kBool) return Fail(ZSceneDataKind::kPrp, "\"SimpleRepack\" is missing");
  return true;
}

bool ZEngineDataBase::ReadTargetFields(ZPackedInput& input, ZPackedItemReader& in,
                                       IScenePropertyTarget* target, ZGEOM* geom) {
  const std::int32_t kPosition = input.GetKeyId("Position");
  const std::int32_t kMatrix = input.GetKeyId("Matrix");
  std::vector<ZPackedItem> elements;
  for (;;) {
    const ZPackedItem& item = in.Next();
    if (item.kind == ZPackedItem::kObjectEnd) return true;
    if (item.kind == ZPackedItem::kError || item.kind == ZPackedItem::kEnd) return false;
    if (IsPlainItem(item)) {
      if (target) target->SetSceneProperty(input, item);
    } else if (item.kind == ZPackedItem::kObjectBegin) {
      if (!in.SkipObjectBody()) return false;
    } else if (item.kind == ZPackedItem::kArrayBegin) {
      const std::int32_t key = item.key;
      bool plain = false;
      if (!ReadPlainArray(in, elements, plain)) return false;
      if (!plain) continue;
      if (geom && key == kPosition) {
        // Every geom has a position; it is the one value the load sets itself.
        if (elements.size() != 3) continue;
        float v[3] = {};
        for (std::size_t k = 0; k < 3; ++k) {
          if (elements[k].kind != ZPackedItem::kFloat) return false;
          v[k] = elements[k].real;
        }
        geom->SetPosition(ZVec3{v[0], v[1], v[2]});
      } else if (geom && key == kMatrix) {
        // A geom placed turned: its rotation under the record's own key (rows forward, up,
        // right), taken as the position is, before any of the geom's init stages.
        if (elements.size() != 9) continue;
        ZMat3 m;
        float* f = m.Floats();
        for (std::size_t k = 0; k < 9; ++k) {
          if (elements[k].kind != ZPackedItem::kFloat) return false;
          f[k] = elements[k].real;
        }
        geom->SetMatrix(m);
      } else if (target) {
        target->SetSceneArray(input, key, elements);
      }
    }
  }
}

bool ZEngineDataBase::ResolveDefines() {
  auto resolve = [&](const std::string& path) -> ZGEOMREF {
    ZGEOM* geom = FindGeomByScenePath(path);
    return geom ? m_pGeomBuffer->GetRefFromGeom(geom) : 0;
  };
  m_LevelCom.Clear();
  for (const ZSceneDefine& d : m_Package.Defines()) {
    const char* name = d.name.c_str();
    bool stored = false;
    if (d.type == kDefineGeomPath) {
      stored = m_LevelCom.SetIntTyped(name, std::int32_t(resolve(d.text)), d.type);
    } else if (d.type == kDefineGeomPaths) {
      std::vector<ZGEOMREF> refs;
      for (const std::string& p : d.paths) refs.push_back(resolve(p));
      const std::uint32_t none = 0;
      stored = m_LevelCom.SetRefListTyped(name, refs.empty() ? &none : refs.data(),
                                          std::uint32_t(refs.size()), d.type);
    } else if (d.type == kDefineInts || d.type == kDefineFloats) {
      const std::size_t n = d.type == kDefineInts ? d.ints.size() : d.floats.size();
      const void* data = d.type == kDefineInts ? static_cast<const void*>(d.ints.data()) : d.floats.data();
      stored = m_LevelCom.SetRaw(name, 0, ComTypeById(d.type), std::uint32_t(n * 4), data);
    } else {
      stored = m_LevelCom.SetCharBytesTyped(name, d.text.c_str(), std::uint32_t(d.text.size() + 1), d.type);
    }
    if (!stored) return false;
  }
  return true;
}

// A stored level value as its fields. The store holds ints and floats as arrays of 32-bit
// words in memory order, one reference as a word, a reference list as {size in bytes,
// references}; any other type is read as text up to its terminator.
static ZLevelValue LevelValueOf(const ZComEntry& entry) {
  ZLevelValue v;
  v.name = entry.Name();
  v.type = entry.Type() ? entry.Type()->typeId : 0;
  const std::uint8_t* data = entry.Data();
  const std::uint32_t size = entry.DataSize();
  auto words = [&](std::uint32_t skip) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t at = skip; at + 4 <= size; at += 4) {
      std::uint32_t w;
      std::memcpy(&w, data + at, sizeof w);
      out.push_back(w);
    }
    return out;
  };
  if (v.type == kDefineInts) {
    for (std::uint32_t w : words(0)) v.ints.push_back(std::int32_t(w));
  } else if (v.type == kDefineFloats) {
    for (std::uint32_t w : words(0)) {
      float f;
      std::memcpy(&f, &w, sizeof f);
      v.floats.push_back(f);
    }
  } else if (v.type == kDefineGeomPath) {
    v.refs = words(0);
  } else if (v.type == kDefineGeomPaths) {
    v.refs = words(4);
  } else {
    v.text.assign(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  }
  return v;
}

std::optional<ZLevelValue> ZEngineDataBase::FindLevelValue(const char* name) const {
  for (std::uint32_t i = 0; i < m_LevelCom.Count(); ++i) {
    const ZComEntry entry = m_LevelCom.EntryAt(i);
    if (entry && CompareNoCase(entry.Name(), name) == 0) return LevelValueOf(entry);
  }
  return std::nullopt;
}

std::vector<ZLevelValue> ZEngineDataBase::LevelValues() const {
  std::vector<ZLevelValue> values;
  for (std::uint32_t i = 0; i < m_LevelCom.Count(); ++i)
    if (const ZComEntry entry = m_LevelCom.EntryAt(i)) values.push_back(LevelValueOf(entry));
  return values;
}

ZGEOM* ZEngineDataBase::LevelMainCamera() const {
  const std::optional<ZLevelValue> value = FindLevelValue("MainCamera");
  if (!value || value->refs.empty()) return nullptr;
  ZGEOM* geom = GetGeomFromRef(value->refs.front());
  return geom && geom->IsKindOf<ZCAMERA>() ? geom : nullptr;
}

ZGEOM* ZEngineDataBase::CreateDefaultCamera() {
  ZGEOM* geom = m_pRoot->CreateChildGeom("DefaultCam", kCameraClass, 1);
  if (!geom || !geom->IsKindOf<ZCAMERA>()) {
    Log("Scene: no default camera could be made");
    return geom;
  }
  auto* camera = static_cast<ZCAMERA*>(geom);
  camera->m_lCameraFlags |= 0x410000u;
  camera->SetClearColor(0x404040u);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  camera->SetMatrixAndPosition(identity, ZVec3{0.0f, 50.0f, -200.0f});
  if (FindRoutClass(GetRoutClassRegistry(), "ZCAMERA_PreviewCamera"))
    camera->AddEvent("ZCAMERA_PreviewCamera");
  // A level of detail of 2, set without telling the render views (the camera is not drawn
  // through yet).
  camera->m_lLodValue = 2;
  return camera;
}

}  // namespace vq
