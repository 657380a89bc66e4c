// What the effect-material tests stand on: the system interface and file system, the null
// device under the state manager, the shared device resources (their shader quality and
// options), a fresh shader folder and cache folder per test, and material data for layer
// descriptions and binder definitions.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialResourceD3DFX.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/engine/drawing/_wintel/renderd3d/RecordedNullDevice.h"
#include "tests/engine/drawing/material/MaterialDataBuilder.h"

namespace vq::test {

namespace fs = std::filesystem;

// The project's effect files in the source tree.
inline std::string ProjectEffectFolder() {
  const char* root = std::getenv("VQ_SOURCE_DIR");
  return std::string(root ? root : ".") + "/demo/Shaders/PC/FX";
}

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct EffectTest : ::testing::Test, RecordedNullDevice {
  std::unique_ptr<ZSysInterface> sys = (CGlobalCom::Global().Clear(), std::make_unique<ZSysInterface>(nullptr));
  std::unique_ptr<ZSysFileWintel> files = std::make_unique<ZSysFileWintel>();
  ZD3DSharedResources* shared = nullptr;
  fs::path root;

  void SetUp() override {
    ASSERT_TRUE(Open(64, 64));
    shared = ZD3DSharedResources::CreateSharedResources();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::temp_directory_path() /
           ("vq-fx-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "fx");
  }
  void TearDown() override {
    if (ZD3DSharedResources::Get()) ZD3DSharedResources::DestroySharedResources();
    Close();
    files.reset();
    sys.reset();
    CGlobalCom::Global().Clear();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  fs::path ShaderFolder() const { return root / "fx"; }
  fs::path CacheFolder() const { return root / "cache"; }
  void WriteEffect(const std::string& name, const std::string& text) const {
    fs::create_directories((ShaderFolder() / name).parent_path());
    std::ofstream(ShaderFolder() / name, std::ios::binary) << text;
  }
  // A resource over this test's folders (or the project's effect files) on the null device.
  std::unique_ptr<ZRenderMaterialResourceD3DFX> MakeResource(bool projectEffects = false) const {
    auto resource = std::make_unique<ZRenderMaterialResourceD3DFX>(shared);
    resource->SetDevice(manager);
    resource->SetShaderFolder(projectEffects ? ProjectEffectFolder() : ShaderFolder().string());
    resource->SetCacheFolder(CacheFolder().string());
    return resource;
  }
};

// A layer description ("LAYE") in its own material data block.
struct LayerDescription {
  MaterialDataBuilder data;
  ZRenderMaterialData block{nullptr, 0};
  ZRenderMaterialParam param;

  LayerDescription(const std::string& name, const std::string& path, const std::string& identifier) {
    data.Root(data.List("LAYE", {data.Text("NAME", name), data.Text("PATH", path), data.Text("IDEN", identifier),
                                 data.Text("VALI", ""), data.Text("TYPE", "FX")}));
    block = data.Data();
    param = ZRenderMaterialParam(&block, 0);
  }
};

}  // namespace vq::test
