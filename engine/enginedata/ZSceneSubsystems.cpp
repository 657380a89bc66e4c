/*
 * Answers the scene's subsystem interfaces by passing a line of text to Record for each call, so
 * the order of the lines shows the order of the calls. One object can fill all the subsystem
 * slots, and the first word of a line tells which of them was addressed. Data blocks are noted by
 * size and their bytes are not read. Two things are kept beyond the lines: the run-time primitives
 * last set, and a count of state exchanges.
 */
#include "engine/enginedata/ZSceneSubsystems.h"

#include "engine/serializerlib/ISerializerStream.h"

namespace vq {

// The slots point at this object, so it must outlive the returned struct's use. Without sound that
// slot is null, and users of the struct have to allow for it.
ZSceneSubsystems ZRecordingSubsystems::All(bool withSound) {
  ZSceneSubsystems all;
  all.render = this;
  all.collision = this;
  all.sound = withSound ? this : nullptr;
  all.animation = this;
  all.navigation = this;
  return all;
}

void ZRecordingSubsystems::SetSceneName(const char* name) {
  // A null name is recorded as an empty one, because adding a null pointer to a std::string is
  // undefined.
  Record(std::string("render scene name \"") + (name ? name : "") + "\"");
}
void ZRecordingSubsystems::LoadTextures(const std::uint8_t*, std::size_t size) {
  Record("render textures " + std::to_string(size));
}
void ZRecordingSubsystems::LoadMaterials(const std::uint8_t*, std::size_t size, std::size_t capacity) {
  Record("render materials " + std::to_string(size) + " capacity " + std::to_string(capacity));
}
void ZRecordingSubsystems::BeginPrimitives() { Record("render begin primitives"); }
std::size_t ZRecordingSubsystems::PreparePrimitives(const std::uint8_t*, std::size_t size) {
  Record("render primitives " + std::to_string(size));
  // Reports the full input size as the result; a block of 300 bytes returns 300.
  return size;
}
void ZRecordingSubsystems::FinishPrimitives(std::size_t capacity) {
  Record("render finish primitives " + std::to_string(capacity));
}
void ZRecordingSubsystems::ReleaseScene() { Record("render release scene"); }
void ZRecordingSubsystems::LoadMeshes(const std::uint8_t*, std::size_t size) {
  Record("collision meshes " + std::to_string(size));
}
void ZRecordingSubsystems::LoadMeshIndex(const std::uint8_t*, std::size_t size) {
  Record("collision index " + std::to_string(size));
}
void ZRecordingSubsystems::Clear() { Record("collision clear"); }
void ZRecordingSubsystems::SetScenePath(const char* path) {
  Record(std::string("sound scene path \"") + (path ? path : "") + "\"");
}
void ZRecordingSubsystems::LoadSoundData(const std::uint8_t*, std::size_t size) {
  Record("sound data " + std::to_string(size));
}
void ZRecordingSubsystems::LoadSoundGraph(const std::uint8_t*, std::size_t size) {
  Record("sound graph " + std::to_string(size));
}
void ZRecordingSubsystems::SetWaveFile(const char* kind, std::int64_t size) {
  // Unlike the scene name and path, kind has no fallback and must not be null.
  Record(std::string("sound ") + kind + " " + std::to_string(size));
}
void ZRecordingSubsystems::SceneReady() { Record("sound scene ready"); }
void ZRecordingSubsystems::StopScene() { Record("sound stop scene"); }
void ZRecordingSubsystems::GetRunTimePrims(ZRunTimePrims& out) {
  // Hands back a copy of what SetRunTimePrims last stored, or the member's initial value before
  // the first such call.
  out = m_RunTimePrims;
  Record("render run-time prims out " + std::to_string(out.bytes.size()));
}
bool ZRecordingSubsystems::SetRunTimePrims(const ZRunTimePrims& prims) {
  m_RunTimePrims = prims;
  Record("render run-time prims in " + std::to_string(prims.bytes.size()));
  return true;
}
void ZRecordingSubsystems::UpdateFrame() { Record("sound frame"); }
void ZRecordingSubsystems::UpdateWorld() { Record("sound world"); }
void ZRecordingSubsystems::UpdateListener() { Record("sound listener"); }
void ZRecordingSubsystems::SerializeState(ISerializerStream& stream) {
  // One path serves both directions. Writing with a count of 2 stores 3 and keeps 3; reading
  // replaces n with the saved number, say 5, and the count becomes 5.
  std::int32_t n = m_nStateExchanges + 1;
  stream.SerializeInt(n);  // reading: the saved count
  m_nStateExchanges = n;
  Record("sound state " + std::to_string(n));
}
void ZRecordingSubsystems::LoadAnimations(const std::uint8_t*, std::size_t size) {
  Record("animation load " + std::to_string(size));
}
void ZRecordingSubsystems::UnloadAnimations() { Record("animation unload"); }
void ZRecordingSubsystems::BuildNavigation(const std::uint8_t*, std::size_t size) {
  Record("navigation build " + std::to_string(size));
}
void ZRecordingSubsystems::UnloadNavigation() { Record("navigation unload"); }

}  // namespace vq
