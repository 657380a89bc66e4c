/*
 * These tests move a hand-set scene clock and read a ZTARGET's weight, enabled state and callback
 * as its blends run. The weight follows the clock by itself, but completion happens in
 * CheckCompletion, or inside BlendOut when the duration is 0, so each test sets the time first and
 * then asks. The recording owner receives the callbacks and translates them to and from saved ids.
 * Save tests pass the target through a small adapter, or write the same keys by hand so that
 * damaged values reach the loading code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/geomsextend/ik/ZTARGET.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

// An owner that records its callbacks; "Done" is named 1, "Chain" stores "Done" again.
struct RecordingOwner : ZIKTargetOwner {
  void Done() { calls.push_back("done"); }
  void Chain() {
    calls.push_back("chain");
    // Storing a callback from inside a running one shows whether the target keeps it. The target
    // pointer must be set before this runs.
    target->SetCallback(static_cast<Callback>(&RecordingOwner::Done));
  }
  int GetIKCallbackId(Callback callback) const override {
    // Chain falls into the -1 branch, which gives the save test a callback without an id.
    return callback == static_cast<Callback>(&RecordingOwner::Done) ? 1 : -1;
  }
  Callback GetIKCallbackById(int id) const override {
    return id == 1 ? static_cast<Callback>(&RecordingOwner::Done) : nullptr;
  }
  // The cast to the base's member pointer type lets tests compare it with GetCallback(). Such a
  // pointer may be called only on a RecordingOwner.
  static Callback DoneFn() { return static_cast<Callback>(&RecordingOwner::Done); }
  std::vector<std::string> calls;
  ZTARGET* target = nullptr;
};

class ZTARGETTest : public ::testing::Test {
 protected:
  // A second is 1024 ticks, so the quarter seconds used here fall on whole ticks: 11.25 s is
  // 11520.
  void SetSeconds(float seconds) { scene.now = EngineTicks(seconds * 1024.0f); }
  test::TestSceneContext scene;
  ZTARGET target;
  RecordingOwner owner;
};

TEST_F(ZTARGETTest, BlendsInAndOutWithoutJumps) {
  SetSeconds(10.0f);
  target.m_bEnabled = true;
  target.StartBlend(2.0f, false);  // a fresh target has weight 1: the blend starts from 0
  EXPECT_FLOAT_EQ(target.GetWeight(), 0.0f);
  SetSeconds(11.0f);
  EXPECT_FLOAT_EQ(target.GetWeight(), 0.5f);
  target.CheckCompletion(owner);  // nothing completes half-way
  EXPECT_TRUE(owner.calls.empty());

  // Turning round half-way keeps the weight where it is.
  target.m_rGeom = 77;
  // The duration is for the whole way from 1 to 0, not for what is left. From 0.5, a quarter of a
  // second at this rate takes off 0.25, so 0.25 remains at 11.25 s.
  target.StartBlend(1.0f, true);
  EXPECT_TRUE(target.IsBlendingOut());
  EXPECT_EQ(target.GetGeom(), 0u);
  EXPECT_NEAR(target.GetWeight(), 0.5f, 1e-3f);
  SetSeconds(11.25f);
  EXPECT_NEAR(target.GetWeight(), 0.25f, 1e-3f);
  // Again the rate counts: 4 seconds for the full range means 3 seconds from 0.25 up to 1, which
  // ends at 14.25 s.
  target.StartBlend(4.0f, false);
  EXPECT_FALSE(target.IsBlendingOut());
  EXPECT_NEAR(target.GetWeight(), 0.25f, 1e-3f);
  SetSeconds(14.25f);
  EXPECT_FLOAT_EQ(target.GetWeight(), 1.0f);

  // The callback is stored after the weight has already reached 1, and the next check still runs
  // it.
  target.SetCallback(RecordingOwner::DoneFn());
  target.CheckCompletion(owner);
  EXPECT_EQ(owner.calls, std::vector<std::string>{"done"});
  EXPECT_TRUE(target.IsEnabled());  // completing a blend in keeps the target
  EXPECT_EQ(target.GetCallback(), nullptr);
}

TEST_F(ZTARGETTest, BlendOutCompletesAndDisables) {
  SetSeconds(5.0f);
  target.m_bEnabled = true;
  target.StartBlend(1.0f, false);
  SetSeconds(5.5f);
  // A blend out of 0 seconds runs the pending callback, then completes at once with the new one.
  target.SetCallback(RecordingOwner::DoneFn());
  // Chain writes through this pointer during the BlendOut below.
  owner.target = &target;
  // The callback slot has to be free before Chain is called. If it were cleared afterwards, the
  // "done" that Chain stores would be lost and the RunPendingCallback below would find nothing.
  target.BlendOut(owner, 0.0f, static_cast<ZIKTargetOwner::Callback>(&RecordingOwner::Chain));
  EXPECT_FALSE(target.IsEnabled());
  EXPECT_FLOAT_EQ(target.GetWeight(), 0.0f);
  // "done" (pending), then "chain", whose stored "done" waits for the next completion.
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"done", "chain"}));
  target.RunPendingCallback(owner);
  EXPECT_EQ(owner.calls.back(), "done");
  EXPECT_EQ(target.GetCallback(), nullptr);

  // A timed blend out disables the target once it reaches 0, and only then.
  ZTARGET other;
  other.m_bEnabled = true;
  other.StartBlend(1.0f, false);
  // The blend in started at 5.5 s and was over at 6.5 s, so this blend out starts from the full
  // weight. It is half-way at 8 s and ends at 9 s.
  SetSeconds(7.0f);
  other.BlendOut(owner, 2.0f, RecordingOwner::DoneFn());
  owner.calls.clear();
  SetSeconds(8.0f);
  other.CheckCompletion(owner);
  EXPECT_TRUE(other.IsEnabled());
  SetSeconds(9.5f);
  other.CheckCompletion(owner);
  EXPECT_FALSE(other.IsEnabled());
  EXPECT_EQ(owner.calls, std::vector<std::string>{"done"});
}

TEST_F(ZTARGETTest, BlendOutAtGameTimeZeroStillReadsAsOut) {
  SetSeconds(0.0f);
  target.m_bEnabled = true;
  // Clock and duration are both 0 here, so the direction of the blend must not get lost when the
  // times are zero.
  target.BlendOut(owner, 0.0f, nullptr);
  EXPECT_TRUE(target.IsBlendingOut());
  EXPECT_FALSE(target.IsEnabled());
}

TEST_F(ZTARGETTest, NoneRotationAndPosition) {
  const ZVec3 p{1, 2, 3};
  // A null rotation is stored as none, independently of the position, which stays readable.
  target.SetTarget(nullptr, &p, 9);
  EXPECT_EQ(target.GetTargetRotationOrNull(), nullptr);
  ASSERT_NE(target.GetTargetPositionOrNull(), nullptr);
  EXPECT_EQ(target.GetTargetPositionOrNull()->z, 3.0f);
  EXPECT_EQ(target.GetGeom(), 9u);
  target.SetTarget(nullptr, nullptr, 0);
  // The sevens show that a failed read leaves the caller's vector untouched.
  ZVec3 out{7, 7, 7};
  EXPECT_FALSE(target.GetTargetPosition(out));
  EXPECT_EQ(out.x, 7.0f);
}

// Adapts a target to the save helpers, since its Serialize also needs the owner and the direction.
// It holds references, so saving again writes the target's current state, and ok tells about the
// latest pass only.
struct TargetState : ZSerializable {
  TargetState(ZTARGET& t, ZIKTargetOwner& o) : target(t), owner(o) {}
  void Serialize(ISerializerStream* stream) override {
    ok = target.Serialize(*stream, owner, stream->IsWriting());
  }
  ZTARGET& target;
  ZIKTargetOwner& owner;
  bool ok = false;
};

// A saved target written key by key, with a callback id no save of ours writes.
struct ForgedTarget : ZSerializable {
  void Serialize(ISerializerStream* stream) override {
    bool enabled = true;
    std::uint32_t geom = 0;
    std::int32_t bone = 0;
    SerializeKeyedBool(*stream, "m_bEnabled", enabled);
    stream->SerializeFloatArray(stream->GetKeyId("m_mTarget"), m, 9);
    stream->SerializeFloatArray(stream->GetKeyId("m_vTarget"), v, 3);
    SerializeKeyedFloat(*stream, "m_fTime", time);
    SerializeKeyedFloat(*stream, "m_fStartTime", start);
    SerializeKeyedUInt(*stream, "m_rGeom", geom);
    SerializeKeyedInt(*stream, "m_lBoneId", bone);
    SerializeKeyedInt(*stream, "lCallBackId", callbackId);
  }
  // With these defaults only the callback id is bad: the same values load once it is 1.
  std::int32_t callbackId = -3;
  // Three rows, with forward along z: the identity rotation.
  float m[9] = {0, 0, 1, 0, 1, 0, 1, 0, 0};
  float v[3] = {0, 0, 0};
  float time = 1.0f;
  float start = 2.0f;
};

TEST_F(ZTARGETTest, SaveAndLoadKeepTheCallbackById) {
  SetSeconds(3.0f);
  target.m_bEnabled = true;
  const ZVec3 p{4, 5, 6};
  target.SetTarget(nullptr, &p, 12);
  target.SetBoneId(25);
  target.StartBlend(2.0f, false);
  target.SetCallback(RecordingOwner::DoneFn());
  TargetState saved(target, owner);
  const std::vector<std::uint8_t> bytes = test::SaveObjectState(saved);
  ASSERT_TRUE(saved.ok);

  ZTARGET loaded;
  TargetState state(loaded, owner);
  ASSERT_TRUE(test::LoadObjectState(state, bytes));
  ASSERT_TRUE(state.ok);
  EXPECT_TRUE(loaded.IsEnabled());
  EXPECT_EQ(loaded.GetTargetRotationOrNull(), nullptr);
  EXPECT_EQ(loaded.m_vTarget.y, 5.0f);
  EXPECT_EQ(loaded.GetGeom(), 12u);
  EXPECT_EQ(loaded.GetBoneId(), 25);
  EXPECT_EQ(loaded.m_fStartTime, target.m_fStartTime);
  EXPECT_EQ(loaded.GetCallback(), RecordingOwner::DoneFn());

  // An owner that does not know the saved id refuses the state.
  struct Forgetful : RecordingOwner {
    // The inherited GetIKCallbackId still names Done, so only the lookup on loading fails.
    Callback GetIKCallbackById(int) const override { return nullptr; }
  } forgetful;
  ZTARGET refused;
  TargetState other(refused, forgetful);
  // Reading the stream succeeds even when the target refuses its state, so the refusal has to be
  // read from ok.
  ASSERT_TRUE(test::LoadObjectState(other, bytes));
  EXPECT_FALSE(other.ok);
  EXPECT_EQ(refused.GetCallback(), nullptr);

  // A callback the owner cannot name is saved as none.
  target.SetCallback(static_cast<ZIKTargetOwner::Callback>(&RecordingOwner::Chain));
  const std::vector<std::uint8_t> unnamed = test::SaveObjectState(saved);
  ZTARGET reloaded;
  // Starting with a callback proves that loading "none" clears the old one instead of leaving it.
  reloaded.SetCallback(RecordingOwner::DoneFn());
  TargetState third(reloaded, owner);
  ASSERT_TRUE(test::LoadObjectState(third, unnamed));
  EXPECT_TRUE(third.ok);
  EXPECT_EQ(reloaded.GetCallback(), nullptr);
}

TEST_F(ZTARGETTest, NegativeCallbackIdIsRefused) {
  ForgedTarget forged;
  const std::vector<std::uint8_t> bytes = test::SaveObjectState(forged);
  ZTARGET loaded;
  TargetState state(loaded, owner);
  ASSERT_TRUE(test::LoadObjectState(state, bytes));
  EXPECT_FALSE(state.ok);
  EXPECT_EQ(loaded.GetCallback(), nullptr);
  forged.callbackId = 1;  // the same stream with a known id loads
  const std::vector<std::uint8_t> good = test::SaveObjectState(forged);
  // The target that refused the first state is used again, so a refusal must not stop a later
  // load.
  ASSERT_TRUE(test::LoadObjectState(state, good));
  EXPECT_TRUE(state.ok);
  EXPECT_EQ(loaded.GetCallback(), RecordingOwner::DoneFn());
}


// A saved target whose blend time, start or target is not a number is refused; a target that
// is none (its first word) is not.
TEST_F(ZTARGETTest, DamagedTimesAndTargetsAreRefused) {
  const float nan = std::nanf("");
  // The bit pattern is copied, because converting the integer would give a float with other bits.
  const float none = [] {
    const std::uint32_t bits = ZTARGET::kNoneBits;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }();
  const struct {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so both special floats are
    // passed in as arguments.
    void (*damage)(ForgedTarget&, float, float);
    bool loads;
  } kCases[] = {
      {"whole", [](ForgedTarget&, float, float) {}, true},
      {"time nan", [](ForgedTarget& f, float n, float) { f.time = n; }, false},
      {"time negative", [](ForgedTarget& f, float, float) { f.time = -1.0f; }, false},
      {"start nan", [](ForgedTarget& f, float n, float) { f.start = n; }, false},
      {"point nan", [](ForgedTarget& f, float n, float) { f.v[1] = n; }, false},
      {"rotation infinite", [](ForgedTarget& f, float, float) { f.m[4] = INFINITY; }, false},
      {"point none", [](ForgedTarget& f, float, float o) { f.v[0] = o; }, true},
      {"rotation none", [](ForgedTarget& f, float, float o) { f.m[0] = o; }, true},
  };
  for (const auto& c : kCases) {
    ForgedTarget forged;
    // The default id of -3 would be refused by itself and hide what each case damages. The "whole"
    // case shows that 0 loads.
    forged.callbackId = 0;
    c.damage(forged, nan, none);
    const std::vector<std::uint8_t> bytes = test::SaveObjectState(forged);
    ZTARGET loaded;
    TargetState state(loaded, owner);
    ASSERT_TRUE(test::LoadObjectState(state, bytes)) << c.name;
    EXPECT_EQ(state.ok, c.loads) << c.name;
  }
}

}  // namespace
}  // namespace vq
