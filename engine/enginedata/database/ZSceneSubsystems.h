// The consumers a scene load hands its files to: the render module (textures, materials,
// primitives), the collision database (meshes, mesh index), the sound engine (sound data,
// sound graph, wave files; octree blocks and the physics' dynamics extensions go to the
// collision side), the animation database and the path finder. Each is a small
// interface; ZRecordingSubsystems answers all of them by keeping a line per call, so a load
// runs end to end before those subsystems exist (headless runs, tools and tests), and a real
// subsystem replaces its part by implementing one interface.
// Blocks passed in are borrowed for the call only; a consumer that keeps data copies it. The
// animation file is the exception: the scene keeps it until UnloadAnimations, and the
// animation database reads it in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vq {

class ISerializerStream;
class ZBaseGeom;
class ZSoundInstance;

// The renderer's run-time primitives (made while the scene runs), kept in the scene state: their
// bytes, the first handle they take and each handle's offset in the renderer's prim data.
struct ZRunTimePrims {
  static constexpr std::uint32_t kMaxBytes = 16u << 20;  // more in a saved state is damage
  static constexpr std::uint32_t kMaxHandles = 40960;    // the renderer's whole handle table
  std::vector<std::uint8_t> bytes;
  std::int32_t firstHandle = 0;
  std::vector<std::uint32_t> offsets;
};

class ISceneRender {
 public:
  virtual ~ISceneRender() = default;
  virtual void SetSceneName(const char* name) = 0;
  // Before a scene is reloaded: a renderer for the system interface's current settings. It may
  // throw; the reload goes on regardless.
  virtual void CreateRenderer() {}
  // False refuses the texture data (damaged), with the reason in `error`.
  virtual bool LoadTextures(const std::uint8_t* data, std::size_t size, std::string& error) = 0;
  // `capacity` is the size plus the slack the renderer may grow the table into. False refuses
  // the material data (damaged), with the reason in `error`. `progress` (may be empty) is
  // told the load fraction of stage 2 as the materials are made.
  virtual bool LoadMaterials(const std::uint8_t* data, std::size_t size, std::size_t capacity, std::string& error,
                             const std::function<void(float)>& progress) = 0;
  virtual void BeginPrimitives() = 0;
  // Bytes of the primitive block the renderer uses (at most `size`).
  virtual std::size_t PreparePrimitives(const std::uint8_t* data, std::size_t size) = 0;
  virtual void FinishPrimitives(std::size_t capacity) = 0;
  // The draw interface's geometry memory starts empty (before geometry files are mounted).
  virtual void ResetGeometryMemory() = 0;
  // The draw data the renderer holds for the scene goes (when a scene unloads).
  virtual void ReleaseDrawData() {}
  // Once per drawn frame, after the world update: the renderer's draw pass. A headless
  // renderer still brings the bones of skinned objects up to date here.
  virtual void DrawFrame() {}
  // A record is being deleted: the renderer's draw entry of it lets go of it (the entry itself
  // goes with the next purge). Reaches every renderer that keeps entries of records.
  virtual void RemoveEntryOfGeom(ZBaseGeom* record) = 0;
  // A weapon resource's hash for the purge (0 for a cleared entry).
  virtual void PurgeResource(std::uint32_t hash) = 0;
  // The scene's standard objects whose prim is a flat area: the renderer makes its per-scene
  // object for that many. Called once a load has built its geoms, only when there are any;
  // ReleaseScene drops it with the rest.
  virtual void CreateFlatAreas(int count) = 0;
  virtual void ReleaseScene() = 0;
  // The run-time primitives for a saved state (none by default), and given back by a restore;
  // false refuses them as not fitting the scene (the restore then fails).
  virtual void GetRunTimePrims(ZRunTimePrims& out) { out = ZRunTimePrims(); }
  virtual bool SetRunTimePrims(const ZRunTimePrims& prims) {
    return prims.bytes.empty() && prims.offsets.empty();
  }
};

class ISceneCollision {
 public:
  virtual ~ISceneCollision() = default;
  // A scene load starts (before any of its files is handed over).
  virtual void BeginScene(const char* sceneName) { (void)sceneName; }
  virtual void LoadMeshes(const std::uint8_t* data, std::size_t size) = 0;
  virtual void LoadMeshIndex(const std::uint8_t* data, std::size_t size) = 0;
  // The whole octree data, before its collision blocks are handed over one by one (the
  // blocks passed to ConsumeOctreeBlock lie inside it).
  virtual void BeginOctree(const std::uint8_t* data, std::size_t size) {
    (void)data;
    (void)size;
  }
  // The scene's geom references by geom id (ids[id - 1]; 0 for none), once its geoms exist:
  // the collision payloads name rooms and geoms by id.
  virtual void SetCollisionGeomIds(const std::uint32_t* ids, std::size_t count) {
    (void)ids;
    (void)count;
  }
  // One collision block of the octree data starting at `data`: the bytes it takes (at most
  // `remaining`), or 0 when it is refused.
  virtual std::size_t ConsumeOctreeBlock(const std::uint8_t* data, std::size_t remaining) = 0;
  // The octree data after the collision blocks' end word.
  virtual void LoadOctree(const std::uint8_t* data, std::size_t size) = 0;
  // The physics' bone and vertex extensions from the scene data block; false refuses them.
  virtual bool LoadDynamicsExtensions(const std::uint8_t* block, std::size_t size) = 0;
  // The scene's geoms have run their last init stage (`root` is the scene root's record): a
  // collision world made of the scene's records takes them now.
  virtual void OnSceneStarted(ZBaseGeom* root) { (void)root; }
  virtual void Clear() = 0;
};

// The physics' loader of a scene's dynamics-extension block, which the collision subsystem
// hands the block on to (installed by the start-up, which links the physics layer). False
// refuses the block. Returns the previous one; with none installed the block is accepted
// unread.
class ISceneDynamics {
 public:
  virtual ~ISceneDynamics() = default;
  virtual bool LoadDynamicsExtensions(const std::uint8_t* block, std::size_t size) = 0;
};
ISceneDynamics* InstallSceneDynamics(ISceneDynamics* dynamics);
ISceneDynamics* GetInstalledSceneDynamics();

// The collision subsystem a scene database made without explicit subsystems uses in place of
// its recording stand-in (installed by the start-up, which links the collision layer). Returns
// the previous one; null goes back to the stand-in.
ISceneCollision* InstallSceneCollision(ISceneCollision* collision);
ISceneCollision* GetInstalledSceneCollision();

class ISceneSound {
 public:
  virtual ~ISceneSound() = default;
  virtual void SetScenePath(const char* path) = 0;
  virtual void LoadSoundData(const std::uint8_t* data, std::size_t size) = 0;
  // The sound bank named in the sound data just given, and the bank the scene's sounds come
  // from: the load hands the first back as the second.
  virtual std::string GetDataBankName() { return std::string(); }
  virtual void SetBankName(const char* name) { (void)name; }
  virtual void LoadSoundGraph(const std::uint8_t* data, std::size_t size) = 0;
  // The wave header ("whd") or wave data ("wav") file: its size and path.
  virtual void SetWaveFile(const char* kind, std::int64_t size, const char* path) = 0;
  virtual void SceneReady() = 0;
  // The scene's geoms and events have run their last init stage: its sounds may start.
  virtual void StartScene() = 0;
  virtual void StopScene() = 0;
  // Every sound playing stops (before a scene is reloaded).
  virtual void StopAllSounds() {}
  // Once a frame from the world tick: the engine's own frame update, then (unless the game is
  // paused or an exclusive event runs) the sound world's update, then the listener's.
  virtual void UpdateFrame() {}
  virtual void UpdateWorld() {}
  virtual void UpdateListener() {}
  // The sound engine's part of the scene state ("Sound"), written or read; only while
  // SavesState is true (a sound engine runs), else the state holds no "Sound" entry.
  virtual bool SavesState() { return true; }
  virtual void SerializeState(ISerializerStream& stream) { (void)stream; }
  // A sound instance by its handle and back: null or 0 when none (or no engine runs).
  virtual ZSoundInstance* GetSoundInstance(std::uint32_t handle) {
    (void)handle;
    return nullptr;
  }
  virtual std::uint32_t GetSoundInstanceHandle(const ZSoundInstance* instance) {
    (void)instance;
    return 0;
  }
};

// The sound engine's scene side a scene database made without explicit subsystems uses
// (installed by the start-up, which links the sound engine); without one such a database has
// no sound. Returns the previous one; null removes it.
ISceneSound* InstallSceneSound(ISceneSound* sound);
ISceneSound* GetInstalledSceneSound();

class ISceneAnimation {
 public:
  virtual ~ISceneAnimation() = default;
  // The "anm" file: `root` is its whole chunk tree (`rootSize` bytes, checked as a tree),
  // `payload` the data of the root's first tag-4 child. Both stay valid until
  // UnloadAnimations. False refuses the file, with the reason in *error; the load then fails.
  virtual bool LoadAnimations(const std::uint8_t* root, std::size_t rootSize, const std::uint8_t* payload,
                              std::size_t size, std::string* error) = 0;
  virtual void UnloadAnimations() = 0;
};

// The animation subsystem a scene database made without explicit subsystems uses in place of
// its recording stand-in (installed by the start-up, which links the animation layer). Returns
// the previous one; null goes back to the stand-in.
ISceneAnimation* InstallSceneAnimation(ISceneAnimation* animation);
ISceneAnimation* GetInstalledSceneAnimation();

class ISceneNavigation {
 public:
  virtual ~ISceneNavigation() = default;
  virtual void BuildNavigation(const std::uint8_t* data, std::size_t size) = 0;
  // The scene's id table once its geoms exist: entry i holds the ZGEOMREF of geom id i + 1
  // (0 for an id no geom has); borrowed for the call.
  virtual void SetGeomIds(const std::uint32_t* ids, std::size_t count) = 0;
  virtual void UnloadNavigation() = 0;
};

// The navigation subsystem a scene database made without explicit subsystems uses in place of
// its recording stand-in (installed by the start-up, which links the navigation layer). Returns
// the previous one; null goes back to the stand-in.
ISceneNavigation* InstallSceneNavigation(ISceneNavigation* navigation);
ISceneNavigation* GetInstalledSceneNavigation();

// The loading screen a scene database made without explicit subsystems shows (installed by the
// renderer's start-up). Returns the previous one; null goes back to the stand-in.
class ISceneLoadingScreen;
ISceneLoadingScreen* InstallSceneLoadingScreen(ISceneLoadingScreen* screen);
ISceneLoadingScreen* GetInstalledSceneLoadingScreen();

// The loading screen's player: started when a package opens (with the path of the scene being
// loaded), fed the load progress (0 to 1) from the main thread while its own thread draws,
// stopped when the load ends.
class ISceneLoadingScreen {
 public:
  virtual ~ISceneLoadingScreen() = default;
  virtual void StartLoadingScreen(const char* scenePath) = 0;
  virtual void SetLoadProgress(float progress) = 0;
  virtual void StopLoadingScreen() = 0;
};

struct ZSceneSubsystems {
  ISceneRender* render = nullptr;
  ISceneCollision* collision = nullptr;
  ISceneSound* sound = nullptr;  // null: no sound engine runs
  ISceneAnimation* animation = nullptr;
  ISceneNavigation* navigation = nullptr;
  ISceneLoadingScreen* loadingScreen = nullptr;  // null: nothing is shown while loading
};

// Every interface above; each call appends one line ("render textures 0") to Calls().
// As a stand-in for the collision database it steps over an octree collision block by its
// 32-bit size (the size word included, at least 4), and takes a dynamics-extension block that
// has its 16-byte header with the magic "FDX" and version 4.
class ZRecordingSubsystems final : public ISceneRender,
                                   public ISceneCollision,
                                   public ISceneSound,
                                   public ISceneAnimation,
                                   public ISceneNavigation,
                                   public ISceneLoadingScreen {
 public:
  // Every part points at this object (sound only when `withSound`).
  ZSceneSubsystems All(bool withSound);
  const std::vector<std::string>& Calls() const { return m_calls; }
  void ClearCalls() { m_calls.clear(); }

  void SetSceneName(const char* name) override;
  void CreateRenderer() override;
  bool LoadTextures(const std::uint8_t* data, std::size_t size, std::string& error) override;
  bool LoadMaterials(const std::uint8_t* data, std::size_t size, std::size_t capacity, std::string& error,
                     const std::function<void(float)>& progress) override;
  void BeginPrimitives() override;
  std::size_t PreparePrimitives(const std::uint8_t* data, std::size_t size) override;
  void FinishPrimitives(std::size_t capacity) override;
  void ResetGeometryMemory() override;
  void ReleaseDrawData() override;
  // Nothing is drawn, so no entry holds a record.
  void RemoveEntryOfGeom(ZBaseGeom* record) override { (void)record; }
  void PurgeResource(std::uint32_t hash) override;
  void CreateFlatAreas(int count) override;
  void ReleaseScene() override;
  // Hands out and takes back RunTimePrims() ("render run-time prims N").
  void GetRunTimePrims(ZRunTimePrims& out) override;
  bool SetRunTimePrims(const ZRunTimePrims& prims) override;
  ZRunTimePrims& RunTimePrims() { return m_RunTimePrims; }
  void LoadMeshes(const std::uint8_t* data, std::size_t size) override;
  void LoadMeshIndex(const std::uint8_t* data, std::size_t size) override;
  std::size_t ConsumeOctreeBlock(const std::uint8_t* data, std::size_t remaining) override;
  void LoadOctree(const std::uint8_t* data, std::size_t size) override;
  bool LoadDynamicsExtensions(const std::uint8_t* block, std::size_t size) override;
  void Clear() override;
  void SetScenePath(const char* path) override;
  void LoadSoundData(const std::uint8_t* data, std::size_t size) override;
  std::string GetDataBankName() override;
  void SetBankName(const char* name) override;
  void LoadSoundGraph(const std::uint8_t* data, std::size_t size) override;
  void SetWaveFile(const char* kind, std::int64_t size, const char* path) override;
  void SceneReady() override;
  void StartScene() override;
  void StopScene() override;
  void StopAllSounds() override;
  void UpdateFrame() override;
  void UpdateWorld() override;
  void UpdateListener() override;
  // Writes or reads one integer, the count of state exchanges ("sound state N"; read back, the
  // count saved).
  void SerializeState(ISerializerStream& stream) override;
  bool LoadAnimations(const std::uint8_t* root, std::size_t rootSize, const std::uint8_t* payload,
                      std::size_t size, std::string* error) override;
  void UnloadAnimations() override;
  void BuildNavigation(const std::uint8_t* data, std::size_t size) override;
  void SetGeomIds(const std::uint32_t* ids, std::size_t count) override;
  void UnloadNavigation() override;
  void StartLoadingScreen(const char* scenePath) override;
  void SetLoadProgress(float progress) override;
  void StopLoadingScreen() override;

 private:
  void Record(const std::string& line) { m_calls.push_back(line); }
  std::vector<std::string> m_calls;
  std::int32_t m_nStateExchanges = 0;
  ZRunTimePrims m_RunTimePrims;
};

}  // namespace vq
