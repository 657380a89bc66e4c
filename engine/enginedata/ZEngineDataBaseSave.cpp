// The scene state of the scene database: written as a packed stream whose header and
// dictionaries go to a control stream and whose body goes, compressed, to a data stream, each
// through a CRC stream. The body holds one object field, "EngineDataBase": the clocks and
// random state, "GeomBuffer" (the geom records and the event buffer) and "Root" (the root
// group with its subtree, the geoms' events with them).
#include <algorithm>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/enginedata/ZEngineDataBase.h"
#include "engine/geomsbase/ZGROUP.h"
#include "engine/geomsbase/ZGeomBuffer.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/system/ZSysInterface.h"
#include "engine/zstdlib/streams/ZCRCStream.h"
#include "engine/zstdlib/streams/ZCompressedStream.h"

namespace vq {

namespace {

constexpr std::uint32_t kStateFlags = 8;
// A channel number, not a mask: the controllers' saved properties name this channel as 1u << 1.
constexpr std::int32_t kStateChannel = 1;

class VectorSink final : public IOutputStream {
 public:
  // Borrows the vector and appends to it, so the vector must outlive the streams that write here.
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
  // Borrows the vector, which must not shrink while it is being read: size() - m_at is unsigned
  // and relies on m_at staying within the size.
  explicit VectorSource(const std::vector<std::uint8_t>& in) : m_in(in) {}
  std::int64_t Read(void* buffer, std::size_t size) override {
    // Short reads mark the end: with 10 bytes held and m_at at 8, a request for 4 copies 2 and
    // returns 2, and the next one returns 0.
    const std::size_t n = std::min(size, m_in.size() - m_at);
    if (n) std::memcpy(buffer, m_in.data() + m_at, n);
    m_at += n;
    return std::int64_t(n);
  }

 private:
  const std::vector<std::uint8_t>& m_in;
  std::size_t m_at = 0;
};

}  // namespace

// Both vectors are emptied first, so a refusal for want of a scene leaves them empty. A write that
// fails later can leave partial bytes in them, so callers must go by the result.
bool ZEngineDataBase::SaveSceneState(std::vector<std::uint8_t>& control, std::vector<std::uint8_t>& data) {
  control.clear();
  data.clear();
  if (!m_bSceneLoaded || !m_pRoot) {
    Log("Scene state: no scene is loaded; nothing saved");
    return false;
  }
  // Covers the whole write and is cleared at a single point below; an early return added in
  // between would leave it set.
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
      // The inner scope ends the packed stream while the streams under it are still open. Finish
      // is called by hand because its result decides ok.
      ZPackedOutput out(&controlOut, &dataOut, kStateFlags, kStateChannel, 0);
      out.BeginField(out.GetKeyId("EngineDataBase"), kFieldObject);
      out.SerializeObject(*this);
      out.EndField(kFieldObject);
      ok = out.Finish();
    }
    // The compressor closes before the CRC stream it writes into, so bytes it still holds can pass
    // through the CRC.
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
  // Tests the member, as the parameter has been moved from. The control bytes alone decide: an
  // empty control vector means no load is pending, whatever data holds.
  m_bStateLoadPending = !m_StateControl.empty();
}

// Mirrors SaveSceneState with input streams and reads into the live database through Serialize.
// The saved bytes are dropped on success and failure alike, so another attempt needs a new
// SetStateToLoad.
bool ZEngineDataBase::RestoreState() {
  VectorSource controlSource(m_StateControl);
  VectorSource dataSource(m_StateData);
  ZCRCInputStream controlIn(&controlSource);
  ZCRCInputStream dataCrc(&dataSource);
  ZCompressedInputStream dataIn(&dataCrc);
  bool ok = false;
  m_pContext->SetRestoringSavedGame(true);
  {
    ZPackedInput in(&controlIn, &dataIn);
    if (!in.HasError() && in.BeginField(in.GetKeyId("EngineDataBase"), kFieldObject)) {
      in.SerializeObject(*this);
      in.EndField(kFieldObject);
      ok = !in.HasError();
    }
    // Finish stands first so that it runs even when the read has already failed.
    ok = in.Finish() && ok;
  }
  m_pContext->SetRestoringSavedGame(false);
  ok = ok && m_pGeomBuffer->LastLoadSucceeded();
  m_StateControl.clear();
  m_StateData.clear();
  if (!ok) Log("Scene state: the saved state is damaged and was not restored");
  return ok;
}

// Saving and restoring both run through here, so the order of the steps is part of the saved
// format. m_pRoot must be set; SaveSceneState turns away a database without one.
void ZEngineDataBase::Serialize(ISerializerStream* stream) {
  if (g_pSys) g_pSys->SerializeClocks(*stream);
  if (stream->BeginField(stream->GetKeyId("GeomBuffer"), kFieldObject))
    stream->SerializeObject(*m_pGeomBuffer);
  stream->EndField(kFieldObject);
  if (stream->BeginField(stream->GetKeyId("Root"), kFieldObject)) stream->SerializeObject(*m_pRoot);
  stream->EndField(kFieldObject);
}

}  // namespace vq
