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
  channel->ClearCallbacks(false);
  channel->AddFrameCallback(0.0f, kRecordCallback, 99);
  return true;
}

bool FailingCall(ZGEOM* target, Animation::ActiveAnimation*, float callbackFrame, float currentFrame,
                 std::uint32_t reference) {
  Record(target, callbackFrame, currentFrame, reference);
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
    default: return nullptr;
  }
}

SmallAnimDataBase::SmallAnimDataBase(const std::vector<int>& frames) {
  const std::uint32_t n = static_cast<std::uint32_t>(frames.size());
  std::string names;
  for (std::uint32_t i = 0; i < n; ++i) names += "a" + std::to_string(i) + '\0';
  while (names.size() % 4) names += '\0';
  m_Block.assign(ZAnimDataBase::kHeadWords, 0);
  m_Block[0] = n;
  m_Block[3] = static_cast<std::uint32_t>(names.size());
  m_Block[6] = n;
  for (std::uint32_t i = 0; i < n; ++i) {
    Animation::Header h{};
    h.m_nFrames = static_cast<std::int16_t>(frames[i]);
    h.m_nSourceRate = 25;
    h.m_Offset16 = h.m_Offset20 = h.m_RootTrackOffset = h.m_EventOffset = h.m_FacialTrackOffset = -1;
    std::uint32_t words[16];
    std::memcpy(words, &h, sizeof h);
    m_Block.insert(m_Block.end(), words, words + 16);
  }
  const std::size_t at = m_Block.size();
  m_Block.resize(at + names.size() / 4);
  std::memcpy(m_Block.data() + at, names.data(), names.size());
  std::string error;
  EXPECT_TRUE(db.Load(reinterpret_cast<const std::uint8_t*>(m_Block.data()), m_Block.size() * 4, nullptr, 0, &error))
      << error;
}

}  // namespace vq::test
