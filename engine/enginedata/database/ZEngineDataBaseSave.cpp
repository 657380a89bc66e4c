// The scene state of the scene database: written as a packed stream whose header and
// dictionaries go to a control stream and whose body goes, compressed, to a data stream, each
// through a CRC stream. The body holds one object field, "EngineDataBase": the clocks and
// random state, "Sound" (only while a sound engine runs), "GeomBuffer" (the geom records and
// the event buffer), the renderer's run-time primitives, "Root" (the root group with its
// subtree, the geoms' events with them) and the game data's part.
//
// Reading is strict: a field that is not the one expected, a stream error or a geom buffer
// that did not load fails the whole restore (the load then fails and leaves no scene). While
// the state is read the geom control tracks no moves; afterwards every geom is re-placed once.
#include <algorithm>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/database/ZLoadGameInfoBase.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/serializerlib/ZSaveGameFlags.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/streams/ZCRCStream.h"
#include "engine/zstdlib/streams/ZCompressedStream.h"

namespace vq {

namespace {

// Through the string table, and with the fields games saved before them lack.
constexpr std::uint32_t kStateFlags = 8 | kSaveGameFields;
// A state file larger than this is not a scene state.
constexpr std::size_t kMaxStateFileBytes = std::size_t(1) << 30;
constexpr std::int32_t kStateChannel = 1;

class VectorSink final : public IOutputStream {
 public:
  explicit VectorSink(std::vector<std::uint8_t>& out) : m_out(out) {}
  void Write(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_out.insert(m_out.end(), p, p + size);
  }

 private:
  std::vector<std::uint8_t>& m_out;
};

class VectorSource final : public IInputStream {
 public:
  explicit VectorSource(const std::vector<std::uint8_t>& in) : m_in(in) {}
  std::int64_t Read(void* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, m_in.size() - m_at);
    if (n) std::memcpy(buffer, m_in.data() + m_at, n);
    m_at += n;
    return std::int64_t(n);
  }

 private:
  const std::vector<std::uint8_t>& m_in;
  std::size_t m_at = 0;
};

// The whole stream; false when it fails or grows past the limit.
bool ReadWhole(IInputStream& in, std::vector<std::uint8_t>& out) {
  std::uint8_t chunk[16384];
  for (;;) {
    const std::int64_t n = in.Read(chunk, sizeof chunk);
    if (n < 0 || in.HasError()) return false;
    if (n == 0) return true;
    if (out.size() + std::size_t(n) > kMaxStateFileBytes) return false;
    out.insert(out.end(), chunk, chunk + n);
  }
}

// The sound engine's state as an object field.
class SoundState final : public ZSerializable {
 public:
  explicit SoundState(ISceneSound& sound) : m_sound(sound) {}
  void Serialize(ISerializerStream* stream) override { m_sound.SerializeState(*stream); }

 private:
  ISceneSound& m_sound;
};

}  // namespace

bool ZEngineDataBase::SaveSceneState(std::vector<std::uint8_t>& control, std::vector<std::uint8_t>& data) {
  control.clear();
  data.clear();
  if (!m_bSceneLoaded || !m_pRoot) {
    Log("Scene state: no scene is loaded; nothing saved");
    return false;
  }
  // The moves of the last frame are carried out first (bounds, room and light lists), as the
  // next frame would: the state then holds no pending move, which a load would not keep, and a
  // state loaded back saves as it was saved.
  if (m_pContext) m_pContext->GeomControl().Update();
  m_bSavingState = true;
  m_pRoot->ResetEvents();
  bool ok = false;
  {
    VectorSink controlSink(control);
    VectorSink dataSink(data);
    ZCRCOutputStream controlOut(&controlSink);
    ZCRCOutputStream dataCrc(&dataSink);
    ZCompressedOutputStream dataOut(&dataCrc);
    {
      ZPackedOutput out(&controlOut, &dataOut, kStateFlags, kStateChannel, 0);
      out.BeginField(out.GetKeyId("EngineDataBase"), kFieldObject);
      out.SerializeObject(*this);
      out.EndField(kFieldObject);
      ok = out.Finish();
    }
    dataOut.Close();
    dataCrc.Close();
    controlOut.Close();
    ok = ok && !dataOut.HasError() && !controlOut.HasError();
  }
  m_bSavingState = false;
  if (g_pSys) g_pSys->ResetTimerBase();
  if (!ok) Log("Scene state: the state could not be written whole");
  return ok;
}

void ZEngineDataBase::SetStateToLoad(std::vector<std::uint8_t> control, std::vector<std::uint8_t> data) {
  m_StateControl = std::move(control);
  m_StateData = std::move(data);
  m_bStateLoadPending = !m_StateControl.empty();
}

void ZEngineDataBase::TakeSavedState() {
  ZLoadGameInfoBase* info = FindLoadGameInfo();
  if (!info || !info->HasFileNames()) return;
  const std::string controlName = info->GetControlName();
  const std::string dataName = info->GetDataName();
  info->ClearFileNames();
  std::unique_ptr<IInputStream> controlStream = info->OpenStream(controlName.c_str());
  if (!controlStream) {
    Log("Load game: \"%s\" does not open; the scene opens without a saved state", controlName.c_str());
    return;
  }
  std::vector<std::uint8_t> control, data;
  std::unique_ptr<IInputStream> dataStream = info->OpenStream(dataName.c_str());
  if (!ReadWhole(*controlStream, control) || !dataStream || !ReadWhole(*dataStream, data)) {
    // The load then fails on the state: half a saved game is never played.
    Log("Load game: \"%s\" or \"%s\" cannot be read whole", controlName.c_str(), dataName.c_str());
    data.clear();
    if (control.empty()) control.push_back(0);
  }
  SetStateToLoad(std::move(control), std::move(data));
}

bool ZEngineDataBase::RestoreState() {
  VectorSource controlSource(m_StateControl);
  VectorSource dataSource(m_StateData);
  ZCRCInputStream controlIn(&controlSource);
  ZCRCInputStream dataCrc(&dataSource);
  ZCompressedInputStream dataIn(&dataCrc);
  bool ok = false;
  // The routines the characters' list carried before the state was read.
  const std::uint32_t carriedRoutines = ZLIST::CarriedTrackLinkRoutines();
  ZEngineGeomControl& control = m_pContext->GeomControl();
  control.Update();
  control.SetEnabled(false);
  m_pContext->SetRestoringSavedGame(true);
  m_bStateFieldMissing = false;
  {
    ZPackedInput in(&controlIn, &dataIn);
    if (!in.HasError() && in.BeginField(in.GetKeyId("EngineDataBase"), kFieldObject)) {
      in.SerializeObject(*this);
      in.EndField(kFieldObject);
      ok = !in.HasError() && !m_bStateFieldMissing;
    }
    ok = in.Finish() && ok;
  }
  m_pGeomBuffer->DeleteUnclaimedEvents();
  m_pContext->SetRestoringSavedGame(false);
  control.SetEnabled(true);
  ok = ok && m_pGeomBuffer->LastLoadSucceeded();
  const std::vector<ZGeomBuffer::LightListToUpdate> lightLists = m_pGeomBuffer->TakeLightListsToUpdate();
  const std::vector<ZGeomBuffer::SavedTransformMark> transformMarks = m_pGeomBuffer->TakeSavedTransformMarks();
  m_StateControl.clear();
  m_StateData.clear();
  if (!ok) {
    Log("Scene state: the saved state is damaged and was not restored");
    return false;
  }
  ZLIST::RestockTrackLinkRoutines(carriedRoutines);
  // Every geom is re-placed as if it had moved (the placeholder "MOVETOCREATION" excepted).
  ZBaseGeom* record = m_pRoot->m_pBaseGeom;
  for (; record; m_pRoot->NextDescendant(record)) {
    if (std::strcmp(record->GetDisplayName(), "MOVETOCREATION") != 0) record->OnMoved();
  }
  // The loaded dynamic records stand where the state put them, among rooms and lights that
  // are all in place now: their light lists are brought up to date here rather than left
  // marked, so the state saves again as it was saved.
  for (const ZGeomBuffer::LightListToUpdate& pending : lightLists) {
    ZBaseGeom* loaded = m_pGeomBuffer->GetBaseGeom(pending.ref);
    if (!loaded || !(loaded->m_Flags & kGeomLightListToUpdate) || !(loaded->m_LightWord & kLightListIdMask)) {
      continue;
    }
    loaded->UpdateLightList();
    if (pending.keepMark) loaded->m_Flags |= kGeomLightListToUpdate;
  }
  // The transform-changed marks as saved, whatever re-placing the records set since.
  for (const ZGeomBuffer::SavedTransformMark& saved : transformMarks) {
    ZBaseGeom* loaded = m_pGeomBuffer->GetBaseGeom(saved.ref);
    if (!loaded) continue;
    loaded->m_Flags = saved.marked ? loaded->m_Flags | kGeomTransformDirty : loaded->m_Flags & ~kGeomTransformDirty;
  }
  return true;
}

void ZEngineDataBase::SerializeRunTimePrims(ISerializerStream& stream) {
  auto intField = [&](const char* name, std::int32_t& value) {
    if (!stream.BeginField(stream.GetKeyId(name), kFieldInt)) m_bStateFieldMissing = true;
    stream.SerializeInt(value);
    stream.EndField(kFieldInt);
  };
  ZRunTimePrims prims;
  const bool writing = stream.IsWriting();
  ISceneRender* render = SceneRender();
  if (writing && render) render->GetRunTimePrims(prims);
  std::int32_t length = std::int32_t(prims.bytes.size());
  intField("lRunTimePrimsLength", length);
  if (!writing) {
    if (length < 0 || std::uint32_t(length) > ZRunTimePrims::kMaxBytes || stream.HasError()) {
      Log("Scene state: the run-time primitives claim %d bytes; the load fails", length);
      m_bStateFieldMissing = true;
      return;
    }
    prims.bytes.resize(std::size_t(length));
  }
  // The bytes are written only when there are any.
  if (length > 0) stream.SerializeBlob(stream.GetKeyId("RunTimePrims"), prims.bytes.data(), std::uint32_t(length));
  intField("firstHandle", prims.firstHandle);
  std::int32_t count = std::int32_t(prims.offsets.size());
  intField("handleCount", count);
  if (!writing) {
    if (count < 0 || std::uint32_t(count) > ZRunTimePrims::kMaxHandles || stream.HasError()) {
      Log("Scene state: the run-time primitives claim %d handles; the load fails", count);
      m_bStateFieldMissing = true;
      return;
    }
    prims.offsets.resize(std::size_t(count));
  }
  for (std::uint32_t& offset : prims.offsets) {
    std::int32_t value = std::int32_t(offset);
    intField("offset", value);
    offset = std::uint32_t(value);
  }
  if (writing || stream.HasError()) return;
  if ((render && !render->SetRunTimePrims(prims)) || (!render && (length != 0 || count != 0))) {
    Log("Scene state: the run-time primitives (%d bytes, %d handles from %d) do not fit the scene; the load "
        "fails",
        length, count, prims.firstHandle);
    m_bStateFieldMissing = true;
  }
}

void ZEngineDataBase::PreLoad(ISerializerStream*) {
  if (m_pContext) m_pContext->GeomControl().Reset();
}

void ZEngineDataBase::Serialize(ISerializerStream* stream) {
  auto object = [&](const char* name, ZSerializable& value) {
    if (stream->BeginField(stream->GetKeyId(name), kFieldObject)) {
      stream->SerializeObject(value);
    } else {
      m_bStateFieldMissing = true;
    }
    stream->EndField(kFieldObject);
  };
  // Reading stops at the first part that fails: nothing more of a stream known to be damaged is
  // restored onto the scene (its events would start, and run, on a tree the load then deletes).
  const bool reading = !stream->IsWriting();
  auto failed = [&] {
    return reading && (stream->HasError() || m_bStateFieldMissing || !m_pGeomBuffer->LastLoadSucceeded());
  };
  if (g_pSys) g_pSys->SerializeClocks(*stream);
  // What the rest of a load builds may draw random numbers (a rigid body's particles start at
  // random points), which the saved run drew before it saved: the random state goes on from
  // where it was saved, whatever the load drew.
  const std::int32_t savedSeed = g_pSys ? g_pSys->GetRandomSeed() : 0;
  struct KeepSeed {
    bool reading;
    std::int32_t seed;
    ~KeepSeed() {
      if (reading && g_pSys) g_pSys->SetRandomSeed(seed, __FILE__, __LINE__);
    }
  } keepSeed{reading, savedSeed};
  if (m_Subsystems.sound && m_Subsystems.sound->SavesState()) {
    SoundState sound(*m_Subsystems.sound);
    object("Sound", sound);
  }
  if (reading && (stream->HasError() || m_bStateFieldMissing)) return;
  object("GeomBuffer", *m_pGeomBuffer);
  if (failed()) return;
  SerializeRunTimePrims(*stream);
  if (failed()) return;
  object("Root", *m_pRoot);
  if (failed()) return;
  if (g_pGameData) g_pGameData->OnSerialize(*stream, m_bSavingState);
}

}  // namespace vq
