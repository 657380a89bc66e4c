// The base of the demo tests that play the demo's scene as the game does: each runs in the built
// demo's folder, where the level's scripts load from, with a headless renderer that is made
// before the scene session and goes after it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/system/modules/ZRenderCameras.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/scene/VqSceneKeys.h"
#include "tools/vqtool/scene/VqSceneSession.h"

namespace vq::test {

class DemoRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FinaliseSceneClassRegistries());
    std::error_code failed;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(VQ_DEMO_DIR, failed);
    ASSERT_FALSE(failed) << VQ_DEMO_DIR;
  }
  void TearDown() override {
    session.reset();
    renderer.reset();
    GetRenderCameras().Clear();
    CGlobalCom::Global().Clear();
    std::error_code failed;
    std::filesystem::current_path(previous, failed);
  }

  // The renderer on the null device at 320×240, and a session that will play the recorded
  // keys of `keysFile` (below the source tree) once a scene is loaded into it.
  void OpenPlaying(const std::string& keysFile) {
    std::string error;
    renderer = std::make_unique<tool::VqHeadlessRender>();
    ASSERT_TRUE(renderer->Open("null", 320, 240, error)) << error;
    session = std::make_unique<tool::VqSceneSession>();
    std::unique_ptr<tool::VqSceneKeys> keys = tool::VqSceneKeys::Load(SourceDir() + "/" + keysFile, error);
    ASSERT_NE(keys, nullptr) << error;
    session->PlayKeys(std::move(keys));
  }

  std::filesystem::path previous;
  std::unique_ptr<tool::VqHeadlessRender> renderer;  // made before the session, gone after it
  std::unique_ptr<tool::VqSceneSession> session;
};

}  // namespace vq::test
