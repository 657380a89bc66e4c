// Test support for the animation controller tests: a geom class that offers frame callbacks
// by id and records every call, and a small animation database built in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq::test {

constexpr std::int32_t kCallbackGeomConstant = 0x7E200031;  // base ZSTDOBJ

// Callback ids the class offers.
constexpr int kRecordCallback = 1;      // records the call
constexpr int kClearingCallback = 2;    // records, clears its channel's table, adds a callback at 0
constexpr int kFailingCallback = 3;     // records and reports failure

class CallbackGeom : public ZGEOM {
  VQ_GEOM_CLASS(CallbackGeom)
 public:
  void UpdateBounds() override {}
  void* GetCallbackById(int id) const override;

  // "<target name> <callback frame> <current frame> <reference>" per call, in call order.
  static std::vector<std::string> calls;
};

// A database of `frames.size()` animations without tracks or events, named "a0", "a1", ...
class SmallAnimDataBase {
 public:
  explicit SmallAnimDataBase(const std::vector<int>& frames);
  // The given headers (names and event offsets filled in) over `keyData`.
  SmallAnimDataBase(std::vector<Animation::Header> headers, std::vector<std::uint8_t> keyData);
  ZAnimDataBase db;
  const Animation::Header* Header(int index) const { return db.GetHeader(index); }

 private:
  std::vector<std::uint32_t> m_Block;
};

}  // namespace vq::test
