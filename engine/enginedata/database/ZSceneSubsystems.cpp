/*
 * Holds one installed instance for each of six scene subsystems, and implements a recorder that
 * can stand in for those interfaces or the renderer. The Install functions swap a global pointer,
 * the GetInstalled functions read it, and neither takes ownership. ZRecordingSubsystems turns the
 * calls it records into text lines in m_calls, in call order, whichever interface they came
 * through. Besides that log it keeps only the run-time primitives and a count of sound state
 * exchanges, for the calls that save and restore state.
 */
#include "engine/enginedata/database/ZSceneSubsystems.h"

#include <cstdio>

#include "common/basic/ZByteOrder.h"
#include "engine/serializerlib/ISerializerStream.h"

namespace vq {

namespace ZSceneSubsystemsLocal {
ISceneAnimation* s_pInstalledAnimation = nullptr;
ISceneCollision* s_pInstalledCollision = nullptr;
ISceneNavigation* s_pInstalledNavigation = nullptr;
ISceneLoadingScreen* s_pInstalledLoadingScreen = nullptr;
ISceneDynamics* s_pInstalledDynamics = nullptr;
ISceneSound* s_pInstalledSound = nullptr;
}  // namespace ZSceneSubsystemsLocal

// Like the other Install functions, returns the pointer it replaces so that a caller can put it
// back: installing B over A returns A, and installing A again restores it. The replaced object is
// not deleted.
ISceneSound* InstallSceneSound(ISceneSound* sound) {
  ISceneSound* previous = ZSceneSubsystemsLocal::s_pInstalledSound;
  ZSceneSubsystemsLocal::s_pInstalledSound = sound;
  return previous;
}

ISceneSound* GetInstalledSceneSound() { return ZSceneSubsystemsLocal::s_pInstalledSound; }

ISceneDynamics* InstallSceneDynamics(ISceneDynamics* dynamics) {
  ISceneDynamics* previous = ZSceneSubsystemsLocal::s_pInstalledDynamics;
  ZSceneSubsystemsLocal::s_pInstalledDynamics = dynamics;
  return previous;
}

ISceneDynamics* GetInstalledSceneDynamics() { return ZSceneSubsystemsLocal::s_pInstalledDynamics; }

ISceneLoadingScreen* InstallSceneLoadingScreen(ISceneLoadingScreen* screen) {
  ISceneLoadingScreen* previous = ZSceneSubsystemsLocal::s_pInstalledLoadingScreen;
  ZSceneSubsystemsLocal::s_pInstalledLoadingScreen = screen;
  return previous;
}

ISceneLoadingScreen* GetInstalledSceneLoadingScreen() { return ZSceneSubsystemsLocal::s_pInstalledLoadingScreen; }

ISceneNavigation* InstallSceneNavigation(ISceneNavigation* navigation) {
  ISceneNavigation* previous = ZSceneSubsystemsLocal::s_pInstalledNavigation;
  ZSceneSubsystemsLocal::s_pInstalledNavigation = navigation;
  return previous;
}

ISceneNavigation* GetInstalledSceneNavigation() { return ZSceneSubsystemsLocal::s_pInstalledNavigation; }

ISceneCollision* InstallSceneCollision(ISceneCollision* collision) {
  ISceneCollision* previous = ZSceneSubsystemsLocal::s_pInstalledCollision;
  ZSceneSubsystemsLocal::s_pInstalledCollision = collision;
  return previous;
}

ISceneCollision* GetInstalledSceneCollision() { return ZSceneSubsystemsLocal::s_pInstalledCollision; }

ISceneAnimation* InstallSceneAnimation(ISceneAnimation* animation) {
  ISceneAnimation* previous = ZSceneSubsystemsLocal::s_pInstalledAnimation;
  ZSceneSubsystemsLocal::s_pInstalledAnimation = animation;
  return previous;
}

ISceneAnimation* GetInstalledSceneAnimation() { return ZSceneSubsystemsLocal::s_pInstalledAnimation; }

// Each assignment converts this to a different base, so the pointers may differ in address though
// they lead to one object and one log. The object must outlive the use of the struct. Optional
// calls not overridden here, such as BeginScene and DrawFrame, leave no line.
ZSceneSubsystems ZRecordingSubsystems::All(bool withSound) {
  ZSceneSubsystems all;
  all.render = this;
  all.collision = this;
  all.sound = withSound ? this : nullptr;
  all.animation = this;
  all.navigation = this;
  all.loadingScreen = this;
  return all;
}

void ZRecordingSubsystems::SetSceneName(const char* name) {
  Record(std::string("render scene name \"") + (name ? name : "") + "\"");
}
// Only the size goes into the line; the data is not read, so the load is accepted whatever it
// holds and the error string stays untouched.
bool ZRecordingSubsystems::LoadTextures(const std::uint8_t*, std::size_t size, std::string&) {
  Record("render textures " + std::to_string(size));
  return true;
}
bool ZRecordingSubsystems::LoadMaterials(const std::uint8_t*, std::size_t size, std::size_t capacity, std::string&,
                                         const std::function<void(float)>&) {
  Record("render materials " + std::to_string(size) + " capacity " + std::to_string(capacity));
  return true;
}
void ZRecordingSubsystems::BeginPrimitives() { Record("render begin primitives"); }
std::size_t ZRecordingSubsystems::PreparePrimitives(const std::uint8_t*, std::size_t size) {
  Record("render primitives " + std::to_string(size));
  // Claims the whole block as used, so no bytes count as left over.
  return size;
}
void ZRecordingSubsystems::FinishPrimitives(std::size_t capacity) {
  Record("render finish primitives " + std::to_string(capacity));
}
void ZRecordingSubsystems::ResetGeometryMemory() { Record("render reset geometry"); }
void ZRecordingSubsystems::ReleaseDrawData() { Record("render release draw data"); }
void ZRecordingSubsystems::PurgeResource(std::uint32_t hash) {
  Record("render purge " + std::to_string(hash));
}
void ZRecordingSubsystems::CreateFlatAreas(int count) {
  Record("render flat areas " + std::to_string(count));
}
void ZRecordingSubsystems::CreateRenderer() { Record("render create renderer"); }
void ZRecordingSubsystems::StopAllSounds() { Record("sound stop all"); }
void ZRecordingSubsystems::ReleaseScene() { Record("render release scene"); }
void ZRecordingSubsystems::LoadMeshes(const std::uint8_t*, std::size_t size) {
  Record("collision meshes " + std::to_string(size));
}
void ZRecordingSubsystems::LoadMeshIndex(const std::uint8_t*, std::size_t size) {
  Record("collision index " + std::to_string(size));
}
std::size_t ZRecordingSubsystems::ConsumeOctreeBlock(const std::uint8_t* data, std::size_t remaining) {
  // A block's first word is its size in bytes, the word itself included: the stride to the next.
  const std::uint64_t size = remaining >= 4 ? LoadLE32(data) : 0;
  // A size below 4 can't cover the size word itself, and a stride of 0 would not advance. With 100
  // bytes remaining, a size word of 24 returns 24; with 20 remaining the same word is refused, as
  // is a tail under 4 bytes, whose word is not read.
  if (size < 4 || size > remaining) {
    Record("collision octree block refused");
    return 0;
  }
  Record("collision octree block " + std::to_string(size));
  return std::size_t(size);
}
void ZRecordingSubsystems::LoadOctree(const std::uint8_t*, std::size_t size) {
  Record("collision octree " + std::to_string(size));
}
bool ZRecordingSubsystems::LoadDynamicsExtensions(const std::uint8_t* block, std::size_t size) {
  // The size test comes first, so no header byte is read from a block shorter than 16 bytes. The
  // fourth byte is the number 4, not the character '4'.
  const bool ok = size >= 16 && block[0] == 'F' && block[1] == 'D' && block[2] == 'X' && block[3] == 4;
  Record(std::string("collision dynamics ") + (ok ? std::to_string(size) : std::string("refused")));
  return ok;
}
// This is the collision interface's call and adds a line like the others; ClearCalls is what
// empties the log.
void ZRecordingSubsystems::Clear() { Record("collision clear"); }
void ZRecordingSubsystems::SetScenePath(const char* path) {
  Record(std::string("sound scene path \"") + (path ? path : "") + "\"");
}
void ZRecordingSubsystems::LoadSoundData(const std::uint8_t*, std::size_t size) {
  Record("sound data " + std::to_string(size));
}
// The recorder's sound data names the bank "bank<size>".
std::string ZRecordingSubsystems::GetDataBankName() {
  // Searches from the newest line back, so the latest sound data decides. The prefix is 11
  // characters long, so "sound data 512" gives "bank512". With no such line, as after ClearCalls,
  // the name is empty.
  for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it)
    if (it->rfind("sound data ", 0) == 0) return "bank" + it->substr(11);
  return std::string();
}
void ZRecordingSubsystems::SetBankName(const char* name) {
  Record(std::string("sound bank \"") + name + "\"");
}
void ZRecordingSubsystems::LoadSoundGraph(const std::uint8_t*, std::size_t size) {
  Record("sound graph " + std::to_string(size));
}
void ZRecordingSubsystems::SetWaveFile(const char* kind, std::int64_t size, const char* path) {
  Record(std::string("sound ") + kind + " " + std::to_string(size) + " \"" + (path ? path : "") + "\"");
}
void ZRecordingSubsystems::SceneReady() { Record("sound scene ready"); }
void ZRecordingSubsystems::StartScene() { Record("sound scene start"); }
void ZRecordingSubsystems::StopScene() { Record("sound stop scene"); }
void ZRecordingSubsystems::GetRunTimePrims(ZRunTimePrims& out) {
  out = m_RunTimePrims;
  Record("render run-time prims out " + std::to_string(out.bytes.size()));
}
bool ZRecordingSubsystems::SetRunTimePrims(const ZRunTimePrims& prims) {
  // Takes any primitives, unlike the interface's default, which refuses all but empty ones;
  // GetRunTimePrims hands them out again.
  m_RunTimePrims = prims;
  Record("render run-time prims in " + std::to_string(prims.bytes.size()));
  return true;
}
void ZRecordingSubsystems::UpdateFrame() { Record("sound frame"); }
void ZRecordingSubsystems::UpdateWorld() { Record("sound world"); }
void ZRecordingSubsystems::UpdateListener() { Record("sound listener"); }
void ZRecordingSubsystems::SerializeState(ISerializerStream& stream) {
  // Serves both directions: a write sends the raised count, a read replaces it. From a count of 2,
  // writing saves 3 and keeps 3, while reading a stored 7 leaves 7.
  std::int32_t n = m_nStateExchanges + 1;
  stream.SerializeInt(n);  // reading: the saved count
  m_nStateExchanges = n;
  Record("sound state " + std::to_string(n));
}
bool ZRecordingSubsystems::LoadAnimations(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t size,
                                          std::string*) {
  // The size recorded is the payload's, not that of the whole chunk tree.
  Record("animation load " + std::to_string(size));
  return true;
}
void ZRecordingSubsystems::UnloadAnimations() { Record("animation unload"); }
void ZRecordingSubsystems::BuildNavigation(const std::uint8_t*, std::size_t size) {
  Record("navigation build " + std::to_string(size));
}
void ZRecordingSubsystems::SetGeomIds(const std::uint32_t*, std::size_t count) {
  Record("navigation geom ids " + std::to_string(count));
}
void ZRecordingSubsystems::UnloadNavigation() { Record("navigation unload"); }

}  // namespace vq

namespace vq {

void ZRecordingSubsystems::StartLoadingScreen(const char* scenePath) {
  (void)scenePath;
  Record("loading screen start");
}
void ZRecordingSubsystems::SetLoadProgress(float progress) {
  char text[48];
  // A progress of 0.5 becomes "loading screen progress 0.500", 29 characters and the ending zero,
  // which fits in 48. A longer number would be cut off, not written past the buffer.
  std::snprintf(text, sizeof text, "loading screen progress %.3f", double(progress));
  Record(text);
}
void ZRecordingSubsystems::StopLoadingScreen() { Record("loading screen stop"); }

}  // namespace vq
