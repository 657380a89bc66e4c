/*
 * Supplies the scene objects and animation data that the channel tests run on. A registered geom
 * class maps callback ids to functions that log each call as text in a static list, and may then
 * clear the channel's table or report failure. A small database is built by laying out headers,
 * key data and names in one block of words, which is then passed to the regular loader.
 */
#include "tests/engine/geomsextend/animation/controller/AnimTestGeoms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"

namespace vq::test {

namespace anim_test_geoms {

ZGeomClassEntry s_CallbackGeom(kCallbackGeomConstant,
                               ZGeomClassInfo("CallbackGeom", sizeof(CallbackGeom), "ZSTDOBJ", kCallbackGeomConstant),
                               &CreateGeomOfClass<CallbackGeom>);

// Default stream formatting prints 5.0f as "5" and 5.01f as "5.01", which is the form the expected
// strings use.
void Record(ZGEOM* target, float callbackFrame, float currentFrame, std::uint32_t reference) {
  std::ostringstream line;
  line << target->GetName() << " " << callbackFrame << " " << currentFrame << " " << reference;
  CallbackGeom::calls.push_back(line.str());
}

bool RecordCall(ZGEOM* target, Animation::ActiveAnimation*, float callbackFrame, float currentFrame,
                std::uint32_t reference) {
  Record(target, callbackFrame, currentFrame, reference);
  return true;
}

bool ClearingCall(ZGEOM* target, Animation::ActiveAnimation* channel, float callbackFrame, float currentFrame,
                  std::uint32_t reference) {
  Record(target, callbackFrame, currentFrame, reference);
  // Drops the table while the channel is still walking it, then adds an entry at frame 0, which is
  // due at once in a new table.
  channel->ClearCallbacks(false);
  channel->AddFrameCallback(0.0f, kRecordCallback, 99);
  return true;
}

bool FailingCall(ZGEOM* target, Animation::ActiveAnimation*, float callbackFrame, float currentFrame,
                 std::uint32_t reference) {
  Record(target, callbackFrame, currentFrame, reference);
  // The call is logged first, so it stays visible even though false makes the channel assert.
  return false;
}

}  // namespace anim_test_geoms

ZGeomClassEntry& CallbackGeom::StaticClassEntry() { return anim_test_geoms::s_CallbackGeom; }

std::vector<std::string> CallbackGeom::calls;

void* CallbackGeom::GetCallbackById(int id) const {
  switch (id) {
    case kRecordCallback: return Animation::ToGeomCallback(&anim_test_geoms::RecordCall);
    case kClearingCallback: return Animation::ToGeomCallback(&anim_test_geoms::ClearingCall);
    case kFailingCallback: return Animation::ToGeomCallback(&anim_test_geoms::FailingCall);
    // An id without a function gives null, which the channel meets with an assertion when the
    // callback is due.
    default: return nullptr;
  }
}

namespace anim_test_geoms {

std::vector<Animation::Header> PlainHeaders(const std::vector<int>& frames) {
  std::vector<Animation::Header> headers;
  for (int f : frames) {
    // The braces zero the fields that are not set below.
    Animation::Header h{};
    h.m_nFrames = static_cast<std::int16_t>(f);
    h.m_nSourceRate = 25;
    h.m_Offset16 = h.m_Offset20 = h.m_RootTrackOffset = h.m_FacialTrackOffset = -1;
    headers.push_back(h);
  }
  return headers;
}

}  // namespace anim_test_geoms

SmallAnimDataBase::SmallAnimDataBase(const std::vector<int>& frames)
    : SmallAnimDataBase(anim_test_geoms::PlainHeaders(frames), {}) {}

SmallAnimDataBase::SmallAnimDataBase(std::vector<Animation::Header> headers, std::vector<std::uint8_t> keyData) {
  const std::uint32_t n = static_cast<std::uint32_t>(headers.size());
  std::string names;
  // Each name ends in a zero byte: three headers give "a0", "a1" and "a2" in 9 bytes, padded to 12
  // so that the area fills whole words.
  for (std::uint32_t i = 0; i < n; ++i) names += "a" + std::to_string(i) + '\0';
  while (names.size() % 4) names += '\0';
  while (keyData.size() % 4) keyData.push_back(0);
  m_Block.assign(ZAnimDataBase::kHeadWords, 0);
  m_Block[0] = n;
  m_Block[1] = static_cast<std::uint32_t>(keyData.size());
  m_Block[3] = static_cast<std::uint32_t>(names.size());
  m_Block[6] = n;
  for (Animation::Header& h : headers) {
    // Overrides the caller's value, since this block carries no events.
    h.m_EventOffset = -1;
    std::uint32_t words[16];
    // The header must be exactly 64 bytes, the size of the 16 words.
    std::memcpy(words, &h, sizeof h);
    m_Block.insert(m_Block.end(), words, words + 16);
  }
  // The null entry stands for the key data, which has a different type and must come before the
  // names.
  const std::string* const areas[] = {nullptr, &names};
  for (const std::string* area : areas) {
    const std::uint8_t* bytes = area ? reinterpret_cast<const std::uint8_t*>(area->data()) : keyData.data();
    const std::size_t size = area ? area->size() : keyData.size();
    const std::size_t at = m_Block.size();
    m_Block.resize(at + size / 4);
    // Skipped when empty, as an empty vector may return a null data pointer.
    if (size) std::memcpy(m_Block.data() + at, bytes, size);
  }
  std::string error;
  // An EXPECT because the ASSERT macros return from the function, which a constructor does not
  // allow.
  EXPECT_TRUE(db.Load(reinterpret_cast<const std::uint8_t*>(m_Block.data()), m_Block.size() * 4, nullptr, 0, &error))
      << error;
}

}  // namespace vq::test
