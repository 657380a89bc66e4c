// A material sub-class for benchmarks that drive materials themselves: its layers and passes set
// nothing on the device and it makes no instances or render objects, so what is measured is the
// caller's own work.
#pragma once

#include <string>

#include "engine/drawing/material/ZRenderMaterialSubClass.h"

namespace vq::bench {

class BenchSubClass final : public ZRenderMaterialSubClass {
 public:
  explicit BenchSubClass(const char* name = "bench") : ZRenderMaterialSubClass(name, nullptr, kObjectMesh, 0, 0, 0) {}
  int BeginLayer(int, std::uint32_t) override { return 1; }
  void EndLayer() override {}
  void BeginPass(int, std::uint32_t) override {}
  void EndPass() override {}
  int DrawObjects(ZRenderMaterialInstance&, ZRenderObjectInstance* const*, int, ZMaterialDrawContext&) override {
    return 0;
  }
  ZRenderMaterialInstance* CreateInstance(const ZRenderMaterialRecord&, std::string&) override { return nullptr; }
  ZRenderObject* CreateRenderObject(PrimRef, ZRenderMaterialInstance&) override { return nullptr; }
};

}  // namespace vq::bench
