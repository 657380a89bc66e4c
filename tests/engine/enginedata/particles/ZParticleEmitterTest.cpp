// Particle emitters: their start, steps, end and repeats, the messages they answer, and the
// inert cases (no template, a template without material, no interval).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/geomsbase/services/ZAnimationHooks.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "tests/engine/enginedata/ParticleFixture.h"
#include "tests/support/VqTestSupport.h"

namespace vq::test {
namespace {

class EmitterTest : public ParticleTest {
 protected:
  EmitterTest() {
    smoke = NewTemplate("Smoke");
    smoke->m_fLifetime = 4.0f;
    Init(smoke);
  }
  // A running emitter of "Smoke" that updates whether drawn or not, not yet initialised.
  ZParticleEmitter* NewEmitter(const char* name = "Vent") {
    auto* e = static_cast<ZParticleEmitter*>(Add(kParticleEmitterClass, name));
    e->m_Template = GetRefFromGeom(smoke);
    e->m_nParticlesPerStep = 3;
    e->m_fInterval = 0.25f;
    e->m_vStartVelocity = ZVec3{0.0f, 2.0f, 0.0f};
    e->m_vBoxHalfExtents = ZVec3{1.0f, 0.0f, 1.0f};
    e->m_Options = kEmitterUpdateWhenNotDrawn | kEmitterAutoStart;
    return e;
  }
  std::uint32_t Live() const { return controller->LiveParticles(); }

  ZParticleTemplate* smoke = nullptr;
};

TEST_F(EmitterTest, TheFirstStepComesInTheFirstFrameThenOneStepPerInterval) {
  SetTime(2048);
  ZParticleEmitter* e = NewEmitter();
  Init(e);
  ASSERT_FALSE(e->IsInert());
  EXPECT_TRUE(e->IsRunning());
  EXPECT_TRUE(e->HasEvents()) << "its per-frame update";
  e->OnFrameUpdate();  // no time has passed since the start
  EXPECT_EQ(Live(), 3u);
  SetTime(2048 + 100);  // less than one interval since the last step
  e->OnFrameUpdate();
  EXPECT_EQ(Live(), 3u);
  SetTime(2048 + 256 + 3 * 256);  // the first step stood for one interval: 3 more are due
  e->OnFrameUpdate();
  EXPECT_EQ(Live(), 12u);
  // Births are spread over the steps, never later than now.
  const ZParticleBlock& block =
      controller->Pool()->blocks[controller->FirstBlock(smoke->m_ControllerIndex) - 1];
  for (std::uint32_t i = 0; i < block.count; ++i)
    EXPECT_LE(block.particles[i].birth, float(2048 + 1024) / 1024.0f);
  EXPECT_LT(block.particles[3].birth, block.particles[11].birth);
  // The box is flat in y: every particle starts at the emitter's height.
  for (std::uint32_t i = 0; i < block.count; ++i) {
    const ZVec3 x = PositionAt(block.particles[i], *smoke, 0.0f);
    EXPECT_NEAR(x.y, 0.0f, 1e-4f);
    EXPECT_LE(std::fabs(x.x), 1.0001f);
  }
}

// The start velocities of the template's live particles, block by block.
std::vector<ZVec3> StartVelocities(const ZParticleController& controller, const ZParticleTemplate& t) {
  std::vector<ZVec3> out;
  for (std::uint32_t b = controller.FirstBlock(t.m_ControllerIndex); b; b = controller.Pool()->blocks[b - 1].next) {
    const ZParticleBlock& block = controller.Pool()->blocks[b - 1];
    for (std::uint32_t i = 0; i < block.count; ++i) {
      ZVec3 v;  // V - B k at age 0
      ZVec3::AddScaled(v, t.m_vTerminalVelocity, block.particles[i].b, -t.m_fDrag);
      out.push_back(v);
    }
  }
  return out;
}

float DegreesFromUp(const ZVec3& v) {
  return std::acos(std::fmax(-1.0f, std::fmin(1.0f, v.y / ZVec3::Length(v)))) * (180.0f / kPi);
}

// The start velocity is turned off its direction by the cone's polar angle at a random
// azimuth, and its speed lowered by up to the speed variation.
TEST_F(EmitterTest, TheConeTiltsTheStartVelocityAndTheSpeedVariesDownward) {
  SetTime(1024);
  ZParticleEmitter* e = NewEmitter();
  e->m_nParticlesPerStep = 60;
  e->m_vStartVelocity = ZVec3{0.0f, 10.0f, 0.0f};
  e->m_fConeMin = e->m_fConeMax = 30.0f;
  e->m_fSpeedVariation = 0.5f;
  Init(e);
  e->OnFrameUpdate();
  const std::vector<ZVec3> velocities = StartVelocities(*controller, *smoke);
  ASSERT_EQ(velocities.size(), 60u);
  float slowest = 10.0f;
  int eastward = 0;
  for (const ZVec3& v : velocities) {
    EXPECT_NEAR(DegreesFromUp(v), 30.0f, 0.05f);
    const float speed = ZVec3::Length(v);
    EXPECT_GE(speed, 5.0f - 1e-3f);
    EXPECT_LE(speed, 10.0f + 1e-3f);
    slowest = std::fmin(slowest, speed);
    eastward += v.x > 0.0f;
  }
  EXPECT_LT(slowest, 7.5f) << "the variation is used";
  EXPECT_GT(eastward, 10) << "azimuths all round";
  EXPECT_LT(eastward, 50);
}

// The spread turns the emitter's frame by random angles up to its own on each axis; without
// spread and cone every particle leaves along the start velocity.
TEST_F(EmitterTest, TheSpreadTurnsTheFrameByBoundedRandomAngles) {
  for (float spread : {0.0f, 20.0f}) {
    SCOPED_TRACE(spread);
    const EngineTicks start = spread == 0.0f ? 1024 : 1024 + 20 * 1024;
    SetTime(start);
    ZParticleEmitter* e = NewEmitter(spread == 0.0f ? "Still" : "Spread");
    e->m_nParticlesPerStep = 60;
    e->m_vStartVelocity = ZVec3{0.0f, 10.0f, 0.0f};
    e->m_vSpreadAngles = ZVec3{spread, spread, spread};
    Init(e);
    e->OnFrameUpdate();
    float widest = 0.0f;
    for (const ZVec3& v : StartVelocities(*controller, *smoke)) {
      widest = std::fmax(widest, DegreesFromUp(v));
      EXPECT_NEAR(ZVec3::Length(v), 10.0f, 1e-3f);
    }
    if (spread == 0.0f) {
      EXPECT_LT(widest, 0.05f);
    } else {
      EXPECT_GT(widest, 10.0f);
      EXPECT_LE(widest, 3.0f * spread);
    }
    ZGEOM::DeleteGeom(e);
    controller->UpdateParticles();
    SetTime(start + 10 * 1024);  // every particle of this round has died
    controller->UpdateParticles();
    ASSERT_EQ(Live(), 0u);
  }
}

// A moving emitter hands its own velocity times the inheritance factor to what it emits.
TEST_F(EmitterTest, AMovingEmitterPassesOnItsVelocityTimesTheFactor) {
  SetTime(1024);
  ZParticleEmitter* e = NewEmitter();
  e->m_vStartVelocity = ZVec3{0.0f, 0.0f, 0.0f};
  e->m_fVelocityInheritance = 0.5f;
  e->SetPosition(ZVec3{5.0f, 0.0f, 0.0f});  // a last position of zero counts as none
  Init(e);
  e->OnFrameUpdate();  // the first step: nothing moved yet
  for (const ZVec3& v : StartVelocities(*controller, *smoke)) EXPECT_LT(ZVec3::Length(v), 1e-3f);
  e->SetPosition(ZVec3{15.0f, 0.0f, 0.0f});
  SetTime(1024 + 512);  // the next step, 0.25 s on: 10 units in 0.25 s, 40 a second
  e->OnFrameUpdate();
  const std::vector<ZVec3> velocities = StartVelocities(*controller, *smoke);
  ASSERT_EQ(velocities.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) {  // the second step's particles come last in the block
    EXPECT_NEAR(velocities[velocities.size() - 1 - i].x, 20.0f, 1e-2f) << i;
  }
}

TEST_F(EmitterTest, AnIntervalEqualToTheDurationIsRaisedAndTheEndDeletesUnlessItStays) {
  for (bool stays : {false, true}) {
    SetTime(1024);
    ZParticleEmitter* e = NewEmitter(stays ? "Stays" : "Goes");
    e->m_fInterval = 0.5f;
    e->m_fDuration = 0.5f;
    if (stays) e->m_Options |= kEmitterStayAfterEnd;
    Init(e);
    EXPECT_FLOAT_EQ(e->m_fInterval, 0.6f);
    const ZGEOMREF ref = GetRefFromGeom(e);
    e->OnFrameUpdate();
    SetTime(1024 + 513);
    e->OnFrameUpdate();
    ZGEOM* after = GetGeomFromRef(ref);
    if (stays) {
      ASSERT_EQ(after, e);
      EXPECT_FALSE(e->IsRunning());
      EXPECT_FALSE(e->HasEvents());
    } else {
      EXPECT_EQ(after, nullptr);
    }
  }
}

TEST_F(EmitterTest, InertEmittersSayWhyAndEmitNothing) {
  ZParticleTemplate* dull = NewTemplate("Dull");
  dull->m_Material = 0;
  Init(dull);
  struct Case {
    const char* name;
    std::function<void(ZParticleEmitter*)> setup;
    const char* message;
  };
  const Case cases[] = {
      {"no template", [](ZParticleEmitter* e) { e->m_Template = 0; }, "has no particle template"},
      {"no material", [&](ZParticleEmitter* e) { e->m_Template = GetRefFromGeom(dull); }, "has no material"},
      {"negative interval", [](ZParticleEmitter* e) { e->m_fInterval = -0.5f; }, "interval"},
  };
  for (const Case& c : cases) {
    ScopedLogCapture log;
    ZParticleEmitter* e = NewEmitter(c.name);
    c.setup(e);
    Init(e);
    EXPECT_TRUE(e->IsInert()) << c.name;
    EXPECT_TRUE(log.Contains(c.message)) << c.name;
    e->OnFrameUpdate();
    EXPECT_EQ(Live(), 0u) << c.name;
  }
}

TEST_F(EmitterTest, MessagesStartStopPushAndFollowTheRenderEntry) {
  const std::uint16_t go = messages.Register("Go", 0);
  const std::uint16_t deactivate = messages.Register("Deactivate", 0);
  const std::uint16_t splash = messages.Register("ExplosionSplash", 0);
  SetTime(1024);
  ZParticleEmitter* e = NewEmitter();
  e->m_Options = 0;  // neither auto start nor updates while not drawn
  Init(e);
  EXPECT_FALSE(e->IsRunning());
  EXPECT_FALSE(e->HasEvents());
  e->HandleMessage(kMessageRenderEntryCreated, 0, nullptr);
  EXPECT_FALSE(e->HasEvents()) << "an idle emitter ignores its render entry";

  e->m_StartMessage = go;
  EXPECT_TRUE(e->HandleMessage(go, 0, nullptr));
  EXPECT_TRUE(e->IsRunning());
  EXPECT_FALSE(e->HasEvents()) << "without bit 0 it waits for a render entry";
  e->HandleMessage(kMessageRenderEntryCreated, 0, nullptr);
  EXPECT_TRUE(e->HasEvents());
  e->HandleMessage(kMessageRenderEntryRemoved, 0, nullptr);
  EXPECT_FALSE(e->HasEvents());

  const ZMessagePayload<ZVec3> push(ZVec3{0.0f, 5.0f, 0.0f});
  e->HandleMessage(splash, push.Handle(), nullptr);
  EXPECT_EQ(e->m_vPush.y, 5.0f);
  e->OnFrameUpdate();
  // The box is flat in y, so the push acts along -y (against the push), at 5 units a second.
  const ZParticle& p = First(smoke->m_ControllerIndex);
  const ZVec3 v = VelocityAt(p, *smoke, 0.0f);
  EXPECT_NEAR(v.y, 2.0f - 5.0f, 1e-3f);
  EXPECT_TRUE(ZVec3::IsZero(e->m_vPush));

  e->HandleMessage(kMessageRenderEntryCreated, 0, nullptr);
  EXPECT_TRUE(e->HasEvents());
  e->HandleMessage(deactivate, 0, nullptr);
  EXPECT_FALSE(e->IsRunning());
  EXPECT_FALSE(e->HasEvents());
}

TEST_F(EmitterTest, ASplashSentToAGroupPushesEveryEmitterInIt) {
  const std::uint16_t splash = messages.Register("ExplosionSplash", 0);
  ZGROUP* yard = MakeGroup("Yard", root);
  auto* a = static_cast<ZParticleEmitter*>(Add(kParticleEmitterClass, "A", yard));
  auto* b = static_cast<ZParticleEmitter*>(Add(kParticleEmitterClass, "B", yard));
  Init(a);
  Init(b);
  const ZMessagePayload<ZVec3> push(ZVec3{1.0f, 2.0f, 3.0f});
  EXPECT_TRUE(yard->ReceiveMessage(splash, push.Handle(), nullptr));
  EXPECT_EQ(a->m_vPush.z, 3.0f);
  EXPECT_EQ(b->m_vPush.z, 3.0f);
}

TEST_F(EmitterTest, RepeatModeRestartsThroughActivateUntilTheRepeatsAreUsed) {
  SetTime(1024);
  ZParticleEmitter* e = NewEmitter();
  e->m_bRepeat = true;
  e->m_fRepeatInterval = 1.0f;
  e->m_nRepeatsLeft = 2;
  e->m_Options |= kEmitterStayAfterEnd;
  Init(e);
  e->m_StartMessage = messages.Register("Activate", 0);
  e->OnFrameUpdate();
  EXPECT_TRUE(e->IsRunning());
  const std::uint32_t first = Live();
  SetTime(1024 + 1025);  // past activation + interval: one repeat, a fresh start
  e->OnFrameUpdate();
  EXPECT_EQ(e->m_nRepeatsLeft, 1);
  EXPECT_FLOAT_EQ(e->m_fActivationTime, float(1024 + 1025) / 1024.0f);
  EXPECT_GT(Live(), first);
  SetTime(1024 + 2 * 1025 + 1);  // the last repeat: the emitter ends at its start tick
  e->OnFrameUpdate();
  EXPECT_EQ(e->m_nRepeatsLeft, 0);
  EXPECT_FALSE(e->IsRunning());
}

TEST_F(EmitterTest, AStartDelayHoldsTheFirstStepAndFitToParentTakesTheParentsBox) {
  ZGROUP* shed = MakeGroup("Shed", root);
  shed->m_pBaseGeom->SetSize(ZVec3{8.0f, 3.0f, 5.0f});
  SetTime(1024);
  auto* e = static_cast<ZParticleEmitter*>(Add(kParticleEmitterClass, "Roof", shed));
  e->m_Template = GetRefFromGeom(smoke);
  e->m_fStartDelay = 0.5f;
  e->m_bFitToParent = true;
  e->m_Options = kEmitterUpdateWhenNotDrawn | kEmitterAutoStart;
  Init(e);
  EXPECT_EQ(e->m_pBaseGeom->GetSize().x, 8.0f);
  EXPECT_EQ(e->m_pBaseGeom->GetSize().z, 5.0f);
  EXPECT_FLOAT_EQ(e->m_pBaseGeom->GetRadius(), std::sqrt(64.0f + 9.0f + 25.0f) + 1.0f);
  EXPECT_EQ(e->m_StartTick, 1024 + 512);
  SetTime(1024 + 511);
  e->OnFrameUpdate();
  EXPECT_EQ(Live(), 0u);
  SetTime(1024 + 512);
  e->OnFrameUpdate();
  EXPECT_EQ(Live(), 1u);
}

TEST_F(EmitterTest, ATinyIntervalOrAHugeCountMakesAtMostOnePoolOfBirthsAFrame) {
  ZParticleTemplate* odd = NewTemplate("Odd");
  odd->m_fLifetime = std::nanf("");
  Init(odd);
  controller->EmitParticle(odd->m_ControllerIndex, ZVec3{0, 0, 0}, ZVec3{0, 0, 0}, 2048);
  const ZParticle& p = First(odd->m_ControllerIndex);
  EXPECT_EQ(p.death, p.birth) << "a lifetime that is not a number lives no time";
  SetTime(2048);
  controller->UpdateParticles();
  ASSERT_EQ(Live(), 0u);

  SetTime(1024);
  ZParticleEmitter* e = NewEmitter();
  e->m_fInterval = 1e-9f;
  e->m_nParticlesPerStep = 60000;
  Init(e);
  e->OnFrameUpdate();
  EXPECT_EQ(Live(), std::uint32_t(kParticlesPerBlock * kParticleBlocks));
  SetTime(1024 + 1024);
  e->OnFrameUpdate();  // the pool is full: nothing more is kept, and the frame ends
  EXPECT_EQ(Live(), std::uint32_t(kParticlesPerBlock * kParticleBlocks));
  EXPECT_LE(e->m_LastStepTick, 1024 + 1024 + 1);
}

// Key tracks whose keys are plain floats; one geom that is carried at a fixed place.
class FakeAnimation final : public ZAnimationHooks {
 public:
  FakeAnimation() : m_previous(SetAnimationHooks(this)) {}
  ~FakeAnimation() override { SetAnimationHooks(m_previous); }
  bool EvaluateKeyTrack(const std::uint8_t* keys, std::size_t size, float frame, float* out,
                        int count) override {
    frames.push_back(frame);
    if (size < sizeof(float) * std::size_t(count)) return false;
    std::memcpy(out, keys, sizeof(float) * std::size_t(count));
    return true;
  }
  bool GetCarryTransform(ZGEOM* item, ZMat3& rotation, ZVec3& position) override {
    if (item != carried) return false;
    ZMat3::SetIdentity(rotation);
    position = ZVec3{100.0f, 0.0f, 0.0f};
    return true;
  }
  std::vector<float> frames;
  ZGEOM* carried = nullptr;

 private:
  ZAnimationHooks* m_previous;
};

TEST_F(EmitterTest, TracksSetTheRateAndVelocityFromTheirFramesAndACarriedParentPlacesTheEmitter) {
  // Scene data: 4 bytes, a rate track (frames 0-50, rate 20 a second), a velocity track
  // (frames 10-20, velocity (0, 0, 9)).
  std::vector<std::uint8_t> data(4);
  auto word = [&](std::uint32_t w) {
    for (int i = 0; i < 4; ++i) data.push_back(std::uint8_t(w >> (8 * i)));
  };
  auto real = [&](float f) {
    std::uint32_t w;
    std::memcpy(&w, &f, 4);
    word(w);
  };
  word(0), word(50), real(20.0f);
  word(10), word(20), real(0.0f), real(0.0f), real(9.0f);
  scene->SetSceneDataBlock(data.data(), std::uint32_t(data.size()));
  FakeAnimation animation;
  ZGROUP* gun = MakeGroup("Gun", root);
  animation.carried = gun;

  SetTime(1024);
  auto* e = static_cast<ZParticleEmitter*>(Add(kParticleEmitterClass, "Muzzle", gun));
  e->m_Template = GetRefFromGeom(smoke);
  e->m_Options = kEmitterUpdateWhenNotDrawn | kEmitterAutoStart;
  e->m_RateTrack = 4;
  e->m_VelocityTrack = 16;
  auto* stray = static_cast<ZParticleEmitter*>(Add(kParticleEmitterClass, "Stray"));
  stray->m_Template = GetRefFromGeom(smoke);
  stray->m_RateTrack = 1000;
  {
    ScopedLogCapture log;
    Init(e);
    Init(stray);
    EXPECT_TRUE(log.Contains("outside the scene data"));
  }
  EXPECT_EQ(stray->m_RateTrack, -1);
  e->m_pBaseGeom->SetExcluded(true);

  e->OnFrameUpdate();
  ASSERT_EQ(animation.frames, std::vector<float>{0.0f}) << "the velocity track starts at frame 10";
  EXPECT_FLOAT_EQ(e->m_fInterval, 0.05f);
  EXPECT_EQ(e->m_vStartVelocity.z, 0.0f);
  const ZVec3 at = PositionAt(First(smoke->m_ControllerIndex), *smoke, 0.0f);
  EXPECT_NEAR(at.x, 100.0f, 1e-3f) << "from the carry transform";

  SetTime(1024 + 1024);  // frame 25: past the velocity track's last frame
  e->OnFrameUpdate();
  ASSERT_EQ(animation.frames.size(), 3u);
  EXPECT_EQ(animation.frames[2], 20.0f);
  EXPECT_EQ(e->m_vStartVelocity.z, 9.0f);
}

}  // namespace
}  // namespace vq::test
