// ZEngineDataBase, the scene database: the one object that owns the scene being played. It
// opens a scene package by name, loads it kind by kind (handing each file to its consumer,
// see ZSceneSubsystems), builds the geom tree under the root room "ROOT", ticks the world
// once per frame, saves and restores the scene's state and unloads it.
//
// Scene changes are requests: SetNextScene / PrepareSceneChange only record them; OpenScene
// carries them out at the end of the frame (the world tick calls it last). A load either
// completes or fails as a whole: a failure is logged with the scene and the kind at fault
// (LastLoadError), everything read so far is let go, and the engine is back to no scene.
//
// Files of the loaded scene stay in the database's ZScenePackage for the scene's life; the
// geoms use names and stored event data inside the scene data block in place. Resolved
// pointers live in the database's own structures; the only writes into the block are the
// material table's geom ids, which become 32-bit ZGEOMREF handles in place.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/enginedata/resources/ZResourceCollection.h"
#include "engine/enginedata/resources/ZStaticShadowBlock.h"
#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/enginedata/database/ZSceneSubsystems.h"
#include "engine/enginedata/scheduler/ZScheduler.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/system/input/ZActionHandle.h"
#include "engine/system/modules/ZEngineDataModule.h"
#include "engine/zstdlib/containers/CCom.h"

namespace vq {

class CListUser;
class ZBaseGeom;
class ZGROUP;
class ZGeomBuffer;
class ZMaterialDescriptionDB;
struct ZGmsGeom;
class ZPackedInput;
class ZPackedItemReader;
class ZSceneMarksLinks;
class IScenePropertyTarget;

// An object handed to the world tick to delete at the end of the frame (SetPendingDelete).
class ZTickDeletable {
 public:
  virtual ~ZTickDeletable() = default;
};

// The pending scene change.
struct ZSceneRequest {
  static constexpr std::size_t kMaxName = 259;
  bool pending = false;          // a change waits for the end of the frame
  bool sceneLoaded = false;      // a scene is loaded and goes before the next one opens
  char name[kMaxName + 3] = {};  // '/' stored as '\'
  // The clocks at the last PushScene, given back by PopScene.
  std::int32_t frameTime = 0, previousFrameTime = 0, gameTicks = 0;
  std::int32_t deferredUpdates = 0;
};

// A named value of the scene ("ZDefines", and what code publishes there) as read out of the
// level store: geom paths are resolved to references at load.
struct ZLevelValue {
  std::string name;
  std::int32_t type = 0;
  std::vector<std::int32_t> ints;
  std::vector<float> floats;
  std::string text;
  std::vector<ZGEOMREF> refs;  // types 16 (one) and 17 (a list; 0 for a missing geom)
};

// Links the engine-data layer's controller classes into the registries and gives its particle
// classes their code and value tables; idempotent. The database does it when it is made; a tool
// that reads or writes scenes without one calls it before it looks classes up.
void InstallEngineDataClasses();

class ZEngineDataBase : public IEngineDataBase, public ZSerializable {
 public:
  // `scenePath` is the scene opened by ReloadScene. Without `subsystems` the files go to
  // recording stand-ins the database owns, except the animations, which go to the subsystem
  // installed with InstallSceneAnimation when there is one (likewise collision, navigation and
  // the loading screen), the sound, which goes to the one installed with InstallSceneSound (no
  // sound engine without one), and the render
  // files (textures, materials, prims), which go to the render module's scene side when the
  // current render module has one (ZRenderModule::GetSceneRender, asked at each call).
  explicit ZEngineDataBase(const char* scenePath, const ZSceneSubsystems* subsystems = nullptr);
  ~ZEngineDataBase() override;
  ZEngineDataBase(const ZEngineDataBase&) = delete;
  ZEngineDataBase& operator=(const ZEngineDataBase&) = delete;

  // --- IEngineDataBase
  // The scene path, opened at once.
  void ReloadScene() override;
  // The world tick, once per frame; `draw` is the frame's draw flag. In order: the "Pause"
  // action toggles the pause; the sound engine's frame update; the world update (geom
  // control, scheduled events, game data before the frame, the event walk, game data after
  // it); the start countdown (its end installs the network status monitor); the render
  // windows' frame operation (skipped while the countdown runs or `draw` is 0); UpdateSound;
  // the pending delete; the pending scene change (OpenScene); "AutoExit". While the render-hold
  // counter is above 0 the frame is not drawn and the counter goes down by one.
  void Tick(int draw) override;
  // The sound engine's world update unless paused or an exclusive event is set, then always
  // its listener update (nothing without a sound engine).
  void UpdateSound();
  // Unloads the current scene at once.
  void CloseScene() override;
  bool IsPaused() const override { return m_bPaused; }
  void ReopenCurrentScene() override;

  // --- scene changes
  // Names the next scene ('/' becomes '\'); the last call of a frame wins. A name longer
  // than 259 characters is refused (logged) and nothing changes.
  void SetNextScene(const char* name);
  // Asks for a change without a name: alone it closes the scene and quits at the end of the
  // frame (nothing happens while no scene is loaded); followed by SetNextScene it changes.
  void PrepareSceneChange();
  // Carries out the pending change, if any.
  void OpenScene();
  // Detaches the clocks and the deferred-update count into the request (the current scene,
  // if any, stays: this database keeps one scene at a time).
  void PushScene(ZSceneRequest& request);
  // Unloads the current scene and gives the request's clocks back.
  void PopScene(ZSceneRequest& request);
  void UnloadScene();

  // The scene path of a requested name (extension, scenes folder), from the scenes folder
  // and the current scene path. A name that already starts with the scenes folder, whole or
  // as it lies below `projectPath`, is not joined to it again.
  static std::string MakeScenePath(const char* name, const std::string& scenesFolder,
                                   const std::string& currentScenePath,
                                   const std::string& projectPath = std::string());

  // --- loading
  // Opens and loads the package at `zipPath` (an engine path) at once; false with
  // LastLoadError when it does not load (no scene afterwards).
  bool LoadPackage(const std::string& zipPath);
  // Loads a package whose files come from `source` (memory, for one): the load's checks and
  // steps without the file system. The source is asked for each kind at the step that uses it.
  bool LoadScene(const std::string& sceneName, const IScenePackageSource& source);
  const std::string& LastLoadError() const override { return m_LoadError; }
  // (stage 0-5, fraction) → progress; stage 6 reports nothing and answers 0. Growth of 0.002
  // or less is not shown.
  float ReportLoadProgress(int stage, const char* text, float fraction);
  void ResetLoadProgress() { m_fLastProgress = 0.0f; }
  float GetLastProgress() const { return m_fLastProgress; }
  // Every progress value shown, in order (the loading screen's feed).
  const std::vector<float>& ShownProgress() const { return m_ShownProgress; }

  // --- the scene
  bool IsSceneLoaded() const override { return m_bSceneLoaded; }
  ZGROUP* GetRoot() const { return m_pRoot; }
  ZGeomBuffer* GetGeomBuffer() const { return m_pGeomBuffer.get(); }
  ZSceneContext& Context() { return *m_pContext; }
  const std::string& GetScenePath() const { return m_ScenePath; }
  const ZScenePackage& Package() const { return m_Package; }
  // A sound instance of the scene's sound engine by handle and back (null or 0 without one).
  ZSoundInstance* GetSoundInstance(std::uint32_t handle) const {
    return m_Subsystems.sound ? m_Subsystems.sound->GetSoundInstance(handle) : nullptr;
  }
  std::uint32_t GetSoundInstanceHandle(const ZSoundInstance* instance) const {
    return m_Subsystems.sound ? m_Subsystems.sound->GetSoundInstanceHandle(instance) : 0;
  }
  // References of the geoms in build order (the loaded refs), root not included.
  const std::vector<ZGEOMREF>& LoadedRefs() const { return m_LoadedRefs; }
  // A level value by name (case-blind) read out of the level store; none when not defined.
  std::optional<ZLevelValue> FindLevelValue(const char* name) const;
  // The scene's level values: the "ZDefines" stored by their types (2 integer array, 3 float
  // array, 12 and 14 text, 16 a ZGEOMREF, 17 a reference list) and whatever code stores
  // there while the scene lives; emptied when the scene unloads.
  CCom& GetCom() { return m_LevelCom; }
  // The geom tree, one line per geom: the root, then the loaded geoms in build order, then
  // geoms made since (the default camera), each indented two spaces per depth, as
  // "NAME CLASS ref=0x... pos=X,Y,Z flags=0x... events=A,B" (a geom deleted since the load
  // is left out). `appendix`, when given, may add lines under each geom's line (its depth is
  // the geom's).
  using ZGeomLineAppendix = std::function<void(const ZGEOM& geom, int depth, std::string& out)>;
  std::string DescribeTree(const ZGeomLineAppendix& appendix = {}) const;
  // Every level value in the store's order, read out as FindLevelValue does.
  std::vector<ZLevelValue> LevelValues() const;
  ResourceCollection& Resources() { return m_Resources; }
  // The scene's light-list user; null without light lists or with "DisableLight".
  CListUser* GetLightLists() const { return m_pLightLists.get(); }
  // The scene's material description table (geom ids resolved); null without a scene.
  ZMaterialDescriptionDB* GetMaterialDescriptions() const { return m_pMaterials.get(); }
  // The scene's static-shadow block; empty when the scene has none or its block was refused.
  const ZStaticShadowBlock* GetStaticShadows() const { return &m_StaticShadows; }
  // The room's own static-shadow block; null when the room carries none or its block was
  // refused (its characters then sample the scene's).
  const ZStaticShadowBlock* GetRoomStaticShadows(const ZBaseGeom* room) const;

  // The weapon purge of a main mission's load: from the three weapon tables (12-byte records
  // {hash, key 1, key 2}: all, kept, big) and the pairs of keys the game keeps, the hash of
  // every entry of the first table, zero where the purge clears it (kept hashes, the hashes
  // of the pairs' first matches, big weapons when `purgeBig`, later duplicates).
  static std::vector<std::uint32_t> PurgeWeaponHashes(const std::uint8_t* all, int allCount,
                                                      const std::uint8_t* kept, int keptCount,
                                                      const std::uint8_t* big, int bigCount,
                                                      const std::int32_t* keyPairs, int keyCount,
                                                      bool purgeBig);
  void SetPaused(bool paused) { m_bPaused = paused; }
  // The render-hold counter: while it is above 0 each world tick counts it down by one and
  // draws nothing. A video player sets it (100 to hold, 0 or -1 to let frames draw).
  void SetRenderHold(std::int32_t frames) { m_iRenderHold = frames; }
  std::int32_t GetRenderHold() const { return m_iRenderHold; }
  // Set while a video plays.
  void SetVideoPlaying(bool on) { m_bVideoPlaying = on; }
  bool IsVideoPlaying() const { return m_bVideoPlaying; }
  // The scene's scheduled-event manager, made on first use while a scene context exists (and
  // handed to it); null without a scene. It goes with the scene, before its events.
  ZScheduler* GetScheduler();
  ZScheduler* FindSchedulerOfScene() const { return m_pScheduler.get(); }
  // An object the next tick deletes (one at a time: a second replaces and deletes the first).
  void SetPendingDelete(std::unique_ptr<ZTickDeletable> object) { m_pPendingDelete = std::move(object); }
  int GetCountdown() const { return m_nCountdown; }

  // --- message names
  std::uint16_t RegisterMessage(const char* name, int index) { return m_MessageNames.Register(name, index); }
  const char* GetMessageName(int id) const { return m_MessageNames.GetName(id); }

  // --- scene state
  // The clocks, the sound engine's part, the geom buffer with its events, the renderer's
  // run-time primitives, the root's subtree and the game data's part, as a control stream
  // (header and dictionaries) and a compressed data stream.
  bool SaveSceneState(std::vector<std::uint8_t>& control, std::vector<std::uint8_t>& data);
  // The next load restores this state after its init stages 1 and 2 (a scene opened by
  // request takes it from the load-game information, ZLoadGameInfoBase).
  void SetStateToLoad(std::vector<std::uint8_t> control, std::vector<std::uint8_t> data);
  void Serialize(ISerializerStream* stream) override;
  // Forgets the geom control's queue.
  void PreLoad(ISerializerStream* stream) override;

 protected:
  // The group a stored geom joins; `proposed` is its parent in the geom list. A derived
  // database may place geoms elsewhere.
  virtual ZGROUP* ChooseParentGroup(const ZGmsGeom& description, ZGROUP* proposed);

 private:
  enum class Mode { kNone, kOpen, kReplace, kClose };

  bool OpenRequestedPackage();
  bool LoadPackageFrom(const std::string& stem, const IScenePackageSource& source);
  // The package being loaded: whether it holds a kind, and its file read whole (a failure
  // fails the load).
  bool HasSceneFile(ZSceneDataKind kind) const;
  bool ReadSceneFile(ZSceneDataKind kind, std::vector<std::uint8_t>& bytes);
  bool Fail(ZSceneDataKind kind, const std::string& what);
  bool LoadSceneSteps(const std::string& sceneName);
  bool BuildGeoms();
  bool ReadProperties(ZPackedInput& input, ZPackedItemReader& in);
  bool LoadGeometryFiles();
  bool PurgeWeapons();
  bool LoadAnimationChunk();
  bool ApplyOctree();
  bool FinishGeoms();
  // Reads and checks the static-shadow block of every room that places one in the scene data
  // block; a block that does not hold together is refused with a log line, costing its room
  // its own shadows but not the scene its load.
  void AttachRoomStaticShadows();
  // Reads one object field of the prp stream into `target` (a geom or a controller; null skips
  // the values); `geom`, when given, takes the "Position" array and the "Matrix" array (its
  // rotation, nine floats). False when the data is damaged.
  bool ReadTargetFields(ZPackedInput& input, ZPackedItemReader& in, IScenePropertyTarget* target,
                        ZGEOM* geom);
  bool ResolveDefines();
  ZGEOM* CreateDefaultCamera();
  // The camera geom the level names as "MainCamera"; null when it names none or no camera.
  ZGEOM* LevelMainCamera() const;
  void RunInitStage(int stage);
  bool RestoreState();
  // Reads the files the load-game information names (once) as the state to load.
  void TakeSavedState();
  void SerializeRunTimePrims(ISerializerStream& stream);
  // Where render files and calls go: the explicit subsystems' render side, else the current
  // render module's scene side, else the recording stand-in (null: nowhere).
  ISceneRender* SceneRender() const;
  std::int32_t GameTicks() const;
  void UpdateWorld();
  void DestroyScheduler();

  std::unique_ptr<ZRecordingSubsystems> m_pOwnSubsystems;
  ZSceneSubsystems m_Subsystems;
  std::unique_ptr<ZSceneContext> m_pContext;
  std::unique_ptr<ZSceneMarksLinks> m_pMarksLinks;  // installed while a scene is loaded
  std::unique_ptr<ZGeomBuffer> m_pGeomBuffer;
  std::unique_ptr<CListUser> m_pLightLists;              // the scene's light-list manager, when it has lists
  std::unique_ptr<ZMaterialDescriptionDB> m_pMaterials;  // over the package's scene data block
  ZStaticShadowBlock m_StaticShadows;                    // a copy of the gms block, checked
  // The rooms' own blocks by room, copies of the scene data, checked; each with keys of its
  // own, after the scene block's.
  std::map<ZGEOMREF, ZStaticShadowBlock> m_RoomStaticShadows;
  ZGROUP* m_pRoot = nullptr;
  ZScenePackage m_Package;
  const IScenePackageSource* m_pLoadSource = nullptr;  // while a load runs
  // The files the scene keeps while it lives (the scene data block stays in the package).
  std::vector<std::uint8_t> m_AnimationBlock;   // anm
  std::vector<std::uint8_t> m_CollisionMeshes;  // rmc
  std::vector<std::uint8_t> m_CollisionIndex;   // rmi
  std::vector<std::uint8_t> m_OctreeData;       // oct, read once per scene
  ZSceneRequest m_Request;
  ZMessageNameRegistry m_MessageNames;
  ResourceCollection m_Resources;
  CCom m_LevelCom;
  std::vector<ZGEOMREF> m_LoadedRefs;
  std::vector<ZGEOMREF> m_IdTable;  // geom id - 1 → reference
  std::vector<std::pair<ZGEOMREF, std::uint32_t>> m_DynamicList;
  std::vector<std::uint8_t> m_StateControl, m_StateData;
  std::string m_ScenePath;
  std::string m_CurrentScenePath;  // the path of the scene last opened
  std::string m_LoadError;
  std::vector<float> m_ShownProgress;
  float m_fLastProgress = 0.0f;
  bool m_bSceneLoaded = false;
  bool m_bPaused = false;
  std::int32_t m_iRenderHold = 0;
  bool m_bVideoPlaying = false;
  bool m_bStateLoadPending = false;
  bool m_bSavingState = false;
  bool m_bGeomFilesMounted = false;   // the zgf is mounted as "GeomFiles" during the load
  bool m_bStateFieldMissing = false;  // a restore met a field or value it cannot take
  std::int32_t m_nPushDepth = 0;
  std::int32_t m_nCountdown = 3;
  ZActionHandle m_PauseAction{"Pause"};
  ZSystemSchedulerHost m_SchedulerHost{&m_bPaused};
  std::unique_ptr<ZScheduler> m_pScheduler;
  std::unique_ptr<ZTickDeletable> m_pPendingDelete;
};

}  // namespace vq
