// Small helpers of the vehicle tests: vector comparisons and a write-then-read of one saved
// form through the packed streams.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/shared/vehicles/pathfollow/PathFinderIF.h"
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

}  // namespace vq::vehicletest
