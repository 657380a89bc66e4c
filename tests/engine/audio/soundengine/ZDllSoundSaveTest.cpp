/*
 * Saves a running sound engine to bytes, loads them into a second engine and checks what arrives
 * there. The second engine is initialised, has its scene started and gets its sound definitions
 * before the load, because the saved definitions are read against the block already in place. The
 * first test follows handles, a notify list and the cameras through an undamaged save. The second
 * writes the entry by hand, field by field, so that a count or a handle can be wrong while the
 * rest stays valid.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "tests/engine/audio/soundengine/SoundEngineTestScene.h"
#include "tests/engine/audio/soundengine/SoundSaveStreams.h"

namespace vq {
namespace {

using soundtest::Read;
using soundtest::Write;
using test::SoundEngineTest;

class SoundEngineSaveTest : public SoundEngineTest {
 protected:
  // A fresh engine with the same scene loaded, as a saved game finds it.
  std::unique_ptr<test::RecordingSoundEngine> Fresh() {
    auto other = std::make_unique<test::RecordingSoundEngine>();
    other->Init();
    other->StartScene("test");
    EXPECT_TRUE(other->SetSoundDefinitions(block.bytes));
    return other;
  }
};

TEST_F(SoundEngineSaveTest, ALoadGivesBackEverySoundUnderItsHandle) {
  // Old generations: every handle below is well above the first few.
  for (int i = 0; i < 300; ++i) engine->FreeInstanceByHandle(engine->ObjectManager().Alloc());
  ZGEOM* emitter = Emitter("emitter", {0, 0, 300});
  const std::uint32_t ui = engine->Create2DInstance(Id("Ui"));
  const std::uint32_t near = engine->CreatePositionedInstance(emitter, Id("Near"), nullptr, nullptr);
  const std::uint32_t looping = engine->Create2DInstance(Id("Looping"));
  ASSERT_TRUE(ui && near && looping);
  // With generations this high, a load that simply allocated new records would hand out other
  // handles and fail the lookups below.
  EXPECT_GE(ui >> sound_object::kGenerationShift, 250u);
  Instance(looping)->AddStopNotify(Ref(camera));
  // The two cameras now differ, so a load that swapped them would show.
  engine->SetCamera1(emitter);

  const std::vector<std::uint8_t> bytes = Write([&](ISerializerStream& s) { engine->Save(&s); });
  auto other = Fresh();
  ASSERT_TRUE(Read(bytes, [&](ISerializerStream& s) {
    other->Load(&s);
    return !other->HasLoadError();
  }));
  EXPECT_EQ(other->GetSources(), engine->GetSources());
  const struct {
    std::uint32_t handle;
    const char* sound;
  } expected[] = {{ui, "Ui"}, {near, "Near"}, {looping, "Looping"}};
  for (const auto& e : expected) {
    const ZSoundInstance* loaded = other->GetInstance(e.handle);
    ASSERT_NE(loaded, nullptr) << e.sound;
    EXPECT_EQ(loaded->m_uRequestedSound, Id(e.sound)) << e.sound;
  }
  // The instance holds only the head of its notify list; the entries live in the node pool, so the
  // pool has to come back with it.
  EXPECT_EQ(other->NodePool().Values(other->GetInstance(looping)->m_uStopNotify),
            std::vector<std::uint32_t>{Ref(camera)});
  EXPECT_EQ(other->GetCamera1(), emitter);
  EXPECT_EQ(other->GetCamera2(), camera);
}

TEST_F(SoundEngineSaveTest, DamagedCountsAndHandlesAreRefusedWhole) {
  const std::uint32_t ui = engine->Create2DInstance(Id("Ui"));
  const std::vector<std::uint8_t> good = Write([&](ISerializerStream& s) { engine->Save(&s); });
  struct Case {
    const char* what;
    std::int32_t count;
    std::uint32_t handle;
  } cases[] = {{"too many sources", 600, ui}, {"a negative count", -1, ui}, {"a handle not saved", 1, ui + 512}};
  for (const Case& c : cases) {
    // From the second round on, Fresh() has put another engine in use, so this one has to be
    // initialised again before it writes.
    engine->Init();  // instances save through the engine in use
    // The entry as a save writes it, with a damaged Sources list.
    const std::vector<std::uint8_t> bytes = Write([&](ISerializerStream& s) {
      ZSoundDefinitionStore store;
      std::string error;
      store.SetBlock(block.bytes, error);
      store.Serialize(s, error);
      std::uint32_t cam = 0;
      SerializeKeyedUInt(s, "Cam1", cam);
      SerializeKeyedUInt(s, "Cam2", cam);
      std::int32_t count = c.count;
      SerializeKeyedInt(s, "Sources", count);
      std::uint32_t handle = c.handle;
      // At most four handles follow, whatever the count says: 600 writes four, -1 writes none and
      // 1 writes one.
      for (int i = 0; i < std::max(0, std::min(c.count, 4)); ++i) SerializeKeyedUInt(s, "Source", handle);
      std::int32_t actors = 0;
      SerializeKeyedInt(s, "ActorCount", actors);
      engine->ObjectManager().Save(s);
    });
    auto other = Fresh();
    // A sound from before the load, to show that a refused load also ends what the engine already
    // had.
    const std::uint32_t before = other->Create2DInstance(Id("Ui"));
    Read(bytes, [&](ISerializerStream& s) {
      other->Load(&s);
      return true;
    });
    // A refused load leaves an empty engine, not its earlier state: no sources, no earlier sound
    // and no record still allocated.
    EXPECT_TRUE(other->HasLoadError()) << c.what;
    EXPECT_TRUE(other->GetSources().empty()) << c.what;
    EXPECT_EQ(other->GetInstance(before), nullptr) << c.what;
    EXPECT_EQ(other->ObjectManager().GetLiveCount(), 0) << c.what;
  }
  // The undamaged entry loads.
  engine->Init();
  auto other = Fresh();
  Read(good, [&](ISerializerStream& s) {
    other->Load(&s);
    return true;
  });
  EXPECT_FALSE(other->HasLoadError());
  EXPECT_NE(other->GetInstance(ui), nullptr);
}

}  // namespace
}  // namespace vq
