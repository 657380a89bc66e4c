// A render module for scene tests that records what the scene asks of it: a prim control
// holding light blocks, prim data words, spline knots and mesh boxes in memory (prims below
// `staticCount` are the scene's shared static prims) and a render device with views. Installing it makes it the
// current render module until it is destroyed.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/system/modules/ZDecalControlBase.h"
#include "engine/system/modules/ZPrimControlBase.h"
#include "engine/system/modules/ZRenderDevice.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/zstdlib/math/ZSplineKnot.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq::test {

// Prims and meshes held in maps that tests fill and read directly. The log records only light
// block writes and requests for a unique prim, in call order.
class FakePrimControl final : public ZPrimControlBase {
 public:
  bool GetLightBlock(std::uint32_t prim, std::uint32_t* words, int count) override {
    auto it = blocks.find(prim);
    // The count must equal the stored size exactly. A mismatch or an unknown prim copies nothing
    // and leaves the caller's words as they were.
    if (it == blocks.end() || int(it->second.size()) != count) return false;
    for (int i = 0; i < count; ++i) words[i] = it->second[std::size_t(i)];
    return true;
  }
  bool SetLightBlock(std::uint32_t prim, const std::uint32_t* words, int count) override {
    // Logged before the checks, so a refused write appears in the log too.
    log.push_back("write " + std::to_string(prim));
    auto it = blocks.find(prim);
    if (it == blocks.end() || int(it->second.size()) != count) return false;
    it->second.assign(words, words + count);
    return true;
  }
  // With staticCount at 3, prims 0 to 2 are shared. The default of 0 makes none shared.
  bool IsSharedStaticPrim(std::uint32_t prim) const override { return prim < staticCount; }
  std::uint32_t MakePrimUnique(std::uint32_t prim) override {
    log.push_back("unique " + std::to_string(prim));
    // The request is already logged at this point, but no prim number is used up. Callers see 0 as
    // the failure value.
    if (failUnique) return 0;
    const std::uint32_t own = nextPrim++;
    // The copy gets its own light block and data words, so later writes to it leave the source
    // alone. Numbers start at 100, so a copy counts as unshared only while staticCount is no
    // higher than the number it gets. A source prim without a block ends up with an empty one, as
    // does its copy.
    blocks[own] = blocks[prim];
    data[own] = data[prim];
    return own;
  }
  bool GetPrimDataWord(std::uint32_t prim, int index, std::uint32_t& value) override {
    if (index < 0 || index >= 8) return false;
    // Looking up an unseen prim adds eight zero words for it, so any index from 0 to 7 reads
    // successfully.
    value = data[prim][std::size_t(index)];
    return true;
  }
  bool SetPrimDataWord(std::uint32_t prim, int index, std::uint32_t value) override {
    if (index < 0 || index >= 8) return false;
    data[prim][std::size_t(index)] = value;
    return true;
  }

  const ZSplineKnot* GetSplineKnots(std::uint32_t prim, int& count) override {
    auto it = splines.find(prim);
    // An unknown prim and one with an empty knot list both give a count of 0 and null. Otherwise
    // the pointer refers to the stored vector and holds only until that vector changes.
    count = it == splines.end() ? 0 : int(it->second.size());
    return count ? it->second.data() : nullptr;
  }
  int GetPrimType(std::uint32_t prim) override {
    auto it = types.find(prim);
    // -1 marks a prim whose type the test has not set.
    return it == types.end() ? -1 : it->second;
  }
  bool GetMeshBox(std::uint32_t mesh, ZVec3& center, ZVec3& halfSize) override {
    auto it = meshes.find(mesh);
    if (it == meshes.end()) return false;
    center = it->second.center;
    halfSize = it->second.halfSize;
    return true;
  }

  struct MeshBox {
    ZVec3 center, halfSize;
  };
  std::map<std::uint32_t, std::vector<std::uint32_t>> blocks;
  std::map<std::uint32_t, std::array<std::uint32_t, 8>> data;
  std::map<std::uint32_t, std::vector<ZSplineKnot>> splines;
  std::map<std::uint32_t, MeshBox> meshes;
  std::map<std::uint32_t, int> types;
  std::vector<std::string> log;
  std::uint32_t staticCount = 0;
  std::uint32_t nextPrim = 100;
  bool failUnique = false;
};

class FakeRenderView final : public ZRenderView {
 public:
  bool UsesCamera(std::uint32_t cameraRef) const override { return cameraRef == camera; }
  void SetLodValue(std::int32_t value) override { lod = value; }
  float GetWidth() const override { return width; }
  float GetHeight() const override { return height; }

  std::uint32_t camera = 0;
  // Stays at -1 until SetLodValue is called, so a test can tell that no value arrived.
  std::int32_t lod = -1;
  float width = 640.0f;
  float height = 480.0f;
};

class FakeRenderDevice final : public ZRenderDevice {
 public:
  void OnCameraChanged(std::uint32_t cameraRef, bool active) override {
    // Camera 5 becoming active is logged as "on 5", and going inactive as "off 5".
    log.push_back((active ? "on " : "off ") + std::to_string(cameraRef));
  }
  bool IsWideScreenOutput() const override { return wideScreen; }
  int GetViewCount() const override { return int(views.size()); }
  // The index must be from 0 to GetViewCount() - 1. The device keeps ownership of the view.
  ZRenderView* GetView(int index) override { return views[std::size_t(index)].get(); }

  std::vector<std::unique_ptr<FakeRenderView>> views;
  std::vector<std::string> log;
  bool wideScreen = false;
};

// Decals as numbered records: each keeps its projection, its last fade and the texture
// coordinates of a unit quad, (0,0) (1,0) (1,1) (0,1), that editors rewrite. `refuse` makes
// every projection fail.
class FakeDecalControl final : public ZDecalControlBase {
 public:
  struct Decal {
    ZDecalProjection projection;
    float fade = 0.0f;
    int fades = 0;  // SetDecalFade calls
    bool released = false;
    // Four corners as pairs of coordinates, matching the count of 4 passed to editors. Both arrays
    // start out equal, so a test can see what an edit changed.
    float projected[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    float current[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  };
  std::uint32_t ProjectDecal(const ZDecalProjection& projection) override {
    if (refuse) return 0;
    decals.emplace_back();
    decals.back().projection = projection;
    // Numbers start at 1: the first decal is number 1 at index 0, which is why the other methods
    // subtract 1 and why 0 is free to mean refusal. Released records stay in the vector, so a
    // number is not used twice.
    return std::uint32_t(decals.size());
  }
  void SetDecalFade(std::uint32_t decal, float amount) override {
    decals[decal - 1].fade = amount;
    ++decals[decal - 1].fades;
  }
  void ReleaseDecal(std::uint32_t decal) override {
    // A second release fails the test but does not stop it.
    EXPECT_FALSE(decals[decal - 1].released) << "decal " << decal << " released twice";
    decals[decal - 1].released = true;
  }
  void EditDecalGeometry(std::uint32_t decal, ZDecalGeometryEditor& editor) override {
    Decal& d = decals[decal - 1];
    ZDecalGeometry g{4, d.projected, d.current};
    editor.Edit(g);
  }
  // The reference is good only until the next successful ProjectDecal, which may move the vector's
  // storage.
  Decal& Of(std::uint32_t decal) { return decals[decal - 1]; }
  // Decals not yet released. A test can compare this with the number it expects to remain and so
  // catch a leak.
  int Alive() const {
    int n = 0;
    for (const Decal& d : decals) n += d.released ? 0 : 1;
    return n;
  }

  std::vector<Decal> decals;
  bool refuse = false;
};

class FakeRenderModule final : public ZRenderModule {
 public:
  // Takes over the global module pointer and restores the earlier one on destruction, so nested
  // modules must be destroyed in reverse order.
  FakeRenderModule() : m_pPrevious(g_pRenderModule) { g_pRenderModule = this; }
  ~FakeRenderModule() override { g_pRenderModule = m_pPrevious; }
  ZPrimControlBase* GetPrimControl() override { return &prims; }
  ZRenderDevice* GetRenderDevice() override { return &device; }
  ZDecalControlBase* GetDecalControl() override { return &decals; }

  FakePrimControl prims;
  FakeRenderDevice device;
  FakeDecalControl decals;

 private:
  ZRenderModule* m_pPrevious;
};

}  // namespace vq::test
