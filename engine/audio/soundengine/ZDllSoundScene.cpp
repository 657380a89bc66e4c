/*
 * Carries one scene's sound data to the sound engine, then passes frame updates, saved state and
 * handle lookups on to it. SetScenePath comes first, since it ends the old scene and clears its
 * failure; definitions, graph, bank name and wave files follow, and SceneReady loads them together
 * or drops them if a part was refused. m_bHeld notes that the engine was given something which
 * StopScene must end, and m_bPlaying, set by StartScene, lets the frame updates through.
 */
#include "engine/audio/soundengine/ZDllSoundScene.h"

#include <cstring>
#include <limits>

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/enginedata/package/ZSceneDataKind.h"
#include "engine/serializerlib/ISerializerStream.h"

namespace vq {

namespace {

// The size the engine's load commands take: -1 for a missing file or one beyond their 32 bits.
std::int32_t LoadSize(std::int64_t size) {
  // A file of 3221225472 bytes is above the limit of 2147483647 and gives -1; a plain cast would
  // have made it a meaningless negative size.
  if (size < 0 || size > std::numeric_limits<std::int32_t>::max()) return -1;
  return std::int32_t(size);
}

}  // namespace

// An engine set on this object goes before the global one. Either may be absent, so callers test
// the result each time.
ZDllSound* ZDllSoundScene::Engine() const { return m_pEngine ? m_pEngine : GetSoundEngine(); }

// m_Failure is left alone, so the reason can still be read after StopScene; SetScenePath clears
// it.
void ZDllSoundScene::ForgetPending() {
  m_bHasDefinitions = false;
  m_BankName.clear();
  m_Headers = WaveFile();
  m_Samples = WaveFile();
}

void ZDllSoundScene::Fail(ZSceneDataKind kind, const std::string& reason) {
  // The first failure is kept, as later ones may only follow from it.
  if (!m_Failure.empty()) return;
  std::string file = MakeSceneDataPath(m_ScenePath, kind);
  if (file.empty()) file = m_ScenePath + "." + GetSceneDataKindInfo(kind).extension;
  m_Failure = "\"" + file + "\" is refused: " + reason;
  Log("Sound: %s; the scene plays silent", m_Failure.c_str());
}

void ZDllSoundScene::SetScenePath(const char* path) {
  StopScene();
  m_ScenePath = path ? path : "";
  m_Failure.clear();
}

void ZDllSoundScene::LoadSoundData(const std::uint8_t* data, std::size_t size) {
  ZDllSound* engine = Engine();
  if (!engine) return;
  // Set before the block is checked, so that StopScene ends the scene in the engine even when the
  // definitions are refused.
  m_bHeld = true;
  std::string error;
  std::vector<std::uint8_t> block(data, data + size);
  m_bHasDefinitions = engine->AcceptSoundDefinitions(std::move(block), error);
  if (!m_bHasDefinitions) Fail(ZSceneDataKind::kSnd, error);
}

std::string ZDllSoundScene::GetDataBankName() {
  ZDllSound* engine = Engine();
  // The name comes out of the accepted definitions, so it is empty until LoadSoundData has
  // succeeded. SceneReady opens the name given to SetBankName, not this one.
  return engine && m_bHasDefinitions ? std::string(engine->Definitions().GetStreamFileName()) : std::string();
}

void ZDllSoundScene::SetBankName(const char* name) { m_BankName = name ? name : ""; }

void ZDllSoundScene::LoadSoundGraph(const std::uint8_t* data, std::size_t size) {
  ZDllSound* engine = Engine();
  if (!engine) return;
  m_bHeld = true;
  std::string error;
  // The engine takes a 32-bit size, and the cast below would turn 4294967296 into 0.
  if (size > std::numeric_limits<std::uint32_t>::max()) {
    engine->DropSceneData();
    Fail(ZSceneDataKind::kSgp, "the sound graph is larger than 4 GiB");
    return;
  }
  if (!engine->AcceptSoundGraph(data, std::uint32_t(size), error)) Fail(ZSceneDataKind::kSgp, error);
}

void ZDllSoundScene::SetWaveFile(const char* kind, std::int64_t size, const char* path) {
  if (!kind) return;
  // Kinds other than these two are ignored. The size is kept as given and only narrowed in
  // SceneReady.
  WaveFile* file = std::strcmp(kind, "whd") == 0 ? &m_Headers : std::strcmp(kind, "wav") == 0 ? &m_Samples : nullptr;
  if (!file) return;
  file->size = size;
  file->path = path ? path : "";
}

void ZDllSoundScene::SceneReady() {
  ZDllSound* engine = Engine();
  if (!engine) return;
  m_bHeld = true;
  if (!m_Failure.empty()) {
    // Neither the definitions nor the graph stay: a scene plays all of its sound or none.
    engine->DropSceneData();
    m_bHasDefinitions = false;
  } else if (m_bHasDefinitions) {
    const std::int32_t headers = LoadSize(m_Headers.size), samples = LoadSize(m_Samples.size);
    if (headers < 0) Log("Sound: scene \"%s\" has no wave headers; its sounds play none", m_ScenePath.c_str());
    if (samples < 0) Log("Sound: scene \"%s\" has no wave data; its sounds play none", m_ScenePath.c_str());
    engine->OpenStreamFile(0, m_BankName.c_str());
    engine->LoadHeaders(headers, m_Headers.path.c_str());
    // The samples' load hands the batch over; without it the stream file and the headers
    // still go.
    if (!engine->LoadSamples(samples, m_Samples.path.c_str()) && samples < 0 && engine->IsSynthRunning() &&
        engine->WaitCommandsConsumed() && engine->Flush())
      engine->WaitCommandsConsumed();
    engine->OnSoundsLoaded();
  }
  // Reached after a refusal and without definitions too, so the engine's scene starts even when it
  // is silent.
  engine->StartScene(m_ScenePath.c_str());
  engine->InitSoundGraph();
}

// Without an earlier load or SceneReady that reached an engine, the updates stay off.
void ZDllSoundScene::StartScene() { m_bPlaying = m_bHeld && Engine() != nullptr; }

void ZDllSoundScene::StopScene() {
  ZDllSound* engine = Engine();
  // m_bHeld is cleared just after, so a repeated stop does not end the scene twice.
  if (engine && m_bHeld) engine->EndScene();
  m_bHeld = false;
  m_bPlaying = false;
  ForgetPending();
}

void ZDllSoundScene::StopAllSounds() {
  ZDllSound* engine = Engine();
  if (!engine || !m_bHeld) return;
  // The loop runs over a copy, because stopping an instance may change the engine's own list.
  const std::vector<ZSoundInstanceHandle> playing = engine->GetSources();
  for (ZSoundInstanceHandle handle : playing) engine->StopInstance(handle);
}

void ZDllSoundScene::UpdateFrame() {
  if (!m_bPlaying) return;
  if (ZDllSound* engine = Engine()) engine->ProcessReplies2();
}

void ZDllSoundScene::UpdateWorld() {
  if (!m_bPlaying) return;
  if (ZDllSound* engine = Engine()) engine->UpdateHearing();
}

void ZDllSoundScene::UpdateListener() {
  if (!m_bPlaying) return;
  if (ZDllSound* engine = Engine()) engine->Update();
}

void ZDllSoundScene::SerializeState(ISerializerStream& stream) {
  ZDllSound* engine = Engine();
  if (!engine) return;
  if (stream.IsWriting())
    engine->Save(&stream);
  else
    engine->Load(&stream);
}

ZSoundInstance* ZDllSoundScene::GetSoundInstance(std::uint32_t handle) {
  ZDllSound* engine = Engine();
  return engine ? engine->GetInstance(handle) : nullptr;
}

std::uint32_t ZDllSoundScene::GetSoundInstanceHandle(const ZSoundInstance* instance) {
  ZDllSound* engine = Engine();
  return engine ? engine->GetHandle(instance) : 0;
}

}  // namespace vq
