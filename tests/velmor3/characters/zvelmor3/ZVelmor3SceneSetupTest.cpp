// The player's scene set-up: what his init stages hand to the rest of the game.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/system/modules/ZRenderCameras.h"
#include "tests/engine/geomsbase/RenderSeamFake.h"
#include "tests/support/VqSoundEngineRig.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq::test {
namespace {

const char* const kSetupSounds = R"(
sample Tone wave 64 length 0.2
sound Beep sample Tone distance 100 category 0
)";

// The render window's first view draws through `camera` for the object's life.
class ViewCameraForTest {
 public:
  explicit ViewCameraForTest(ZGEOMREF camera) : m_Previous(GetRenderCameras().GetAttachedCamera(0)) {
    GetRenderCameras().AttachCamera(camera, 0);
  }
  ~ViewCameraForTest() { GetRenderCameras().AttachCamera(m_Previous, 0); }
  ViewCameraForTest(const ViewCameraForTest&) = delete;
  ViewCameraForTest& operator=(const ViewCameraForTest&) = delete;

 private:
  std::uint32_t m_Previous;
};

class SceneSetupTest : public PlayerTestScene {};

TEST_F(SceneSetupTest, InitStageZeroGivesTheSoundEngineTheViewsCameraWhenARendererRuns) {
  SoundEngineRig sound{kSetupSounds};
  TestGeom* view = MakeGeom("ViewCamera");
  TestGeom* other = MakeGeom("OtherCamera");
  ViewCameraForTest shown(Ref(view));

  // No render device: the sound engine keeps the camera it hears from.
  sound.Listen(other);
  PlayerSetup first;
  first.group = "HeroWithoutRenderer";
  ASSERT_NE(MakePlayerOf(first), nullptr);
  EXPECT_EQ(sound.engine.GetCamera2(), other);

  // With one, the player's init stage hands over the camera the view shows.
  FakeRenderModule render;
  PlayerSetup second;
  second.group = "HeroWithRenderer";
  ASSERT_NE(MakePlayerOf(second), nullptr);
  EXPECT_EQ(sound.engine.GetCamera2(), view);

  // And again whenever asked, from whatever the sound engine heard from before.
  sound.Listen(other);
  ZVelmor3::ShareViewWithSoundEngine();
  EXPECT_EQ(sound.engine.GetCamera2(), view);
}

}  // namespace
}  // namespace vq::test
