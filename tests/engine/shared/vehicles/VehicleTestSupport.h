// Small helpers of the vehicle tests: vector comparisons, a write-then-read of one saved form
// through the packed streams, the message ids a scene load would give, and what the vehicles
// left behind (the obstacles walkers find, the path-finished messages sent).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/navigation/pf4/ZData.h"

#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/shared/vehicles/pathfollow/PathFinderIF.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"

namespace vq::vehicletest {

inline bool Finite(const ZVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

inline void ExpectNear(const ZVec3& a, const ZVec3& b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

inline std::vector<std::uint8_t> Write(const std::function<void(ISerializerStream&)>& write) {
  test::VectorSink sink;
  ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 1, 0);
  write(out);
  EXPECT_TRUE(out.Finish());
  return sink.bytes;
}

// The reader's own answer, and false when the stream reports an error.
inline bool Read(const std::vector<std::uint8_t>& bytes,
                 const std::function<bool(ISerializerStream&)>& read) {
  test::VectorSource source(bytes);
  ZPackedInput in(&source, nullptr);
  const bool ok = read(in);
  const bool finished = in.Finish();
  return ok && finished;
}

inline void ExpectSameBase(const PathFinderIF& a, const PathFinderIF& b) {
  EXPECT_TRUE(ZVec3::Equals(a.m_vPos, b.m_vPos));
  EXPECT_TRUE(ZVec3::Equals(a.m_vDir, b.m_vDir));
  EXPECT_EQ(a.m_fPctPos, b.m_fPctPos);
  EXPECT_TRUE(ZVec3::Equals(a.m_vStartPos, b.m_vStartPos));
  EXPECT_TRUE(ZVec3::Equals(a.m_vDestPos, b.m_vDestPos));
  EXPECT_EQ(a.m_fStartPctPos, b.m_fStartPctPos);
  EXPECT_EQ(a.m_fDestPctPos, b.m_fDestPctPos);
  EXPECT_EQ(a.m_fPathLength, b.m_fPathLength);
  EXPECT_EQ(a.m_fDirFactor, b.m_fDirFactor);
}

// Gives every declared message id its id, as a scene load does.
class VehicleMessages final : public IMessageRegistry {
 public:
  VehicleMessages() { ZMessageIdList::GetList().ResolveAll(this); }
  ~VehicleMessages() override { ZMessageIdList::GetList().ResetAll(); }
  std::int32_t RegisterMessage(const char* name, std::int32_t, std::int32_t, std::int32_t) override {
    return names.Register(name);
  }
  ZMessageNameRegistry names;
};

// How often the recording event named "car" was sent "PATHFINISHED".
inline int PathFinishedCount(VehicleMessages& messages) {
  const std::string sent = "car:OnMessage" + std::to_string(messages.names.Register("PATHFINISHED"));
  return int(std::count(test::RecordingEvent::log.begin(), test::RecordingEvent::log.end(), sent));
}

// The obstacles a walker standing at the point finds there, by mask.
inline std::set<std::int32_t> ObstacleMasksAt(PF4RunTime::ZData& finder, const ZVec3& point) {
  ZNavLocation location;
  finder.Locate(point, location);
  ZNavObstacle* found[8];
  const int n = finder.GetObstaclesAt(location, found, 8);
  std::set<std::int32_t> masks;
  for (int i = 0; i < n; ++i) masks.insert(found[i]->categoryMask);
  return masks;
}

}  // namespace vq::vehicletest
