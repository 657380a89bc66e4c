/*
 * Builds a small tree of sound groups from text and checks the values derived from it: volume
 * multiplied down the tree, pitch added where a group accumulates. The fixture compiles kTree into
 * a byte block before each test, and its helpers find a record by name and read the effective
 * values back. Changes go into that same block, so a test can check them through the helpers or in
 * the raw bytes. The last tests feed in looping chains and records that are not groups.
 */
#include "engine/audio/soundengine/ZSoundGroup.h"

#include <gtest/gtest.h>

#include <string>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/IAudioUserOptions.h"
#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/audio/soundengine/ZSoundDefinitions.h"
#include "engine/audio/soundengine/ZSoundList.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"

namespace vq {
namespace {

constexpr const char* kTree = R"(
group Top volume 0.5 pitch 100
group Mid parent Top volume 0.5 pitch 20 accumulate
group Own parent Mid volume 1 pitch 5
group Sum parent Mid volume 1 pitch 5 accumulate
group Low volume 0.8
group Loud parent Low volume 2.0
group SFX_User user volume 1
group Under parent SFX_User volume 0.5
)";

class ZSoundGroupValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(tool::BuildSoundDefinitions(kTree, "groups", m_Built, error)) << error;
    // The view is built on the bytes m_Built owns, so that vector must not be resized while
    // m_Block is in use.
    m_Block = ZSoundBlockView(m_Built.bytes.data(), std::uint32_t(m_Built.bytes.size()));
  }
  std::uint8_t* Group(const char* name) { return m_Block.At(m_Built.ids.at(name), 4); }
  float Volume(const char* name) { return ZSoundGroup::EffectiveVolume(m_Block, Group(name)); }
  float Pitch(const char* name) { return ZSoundGroup::EffectivePitch(m_Block, Group(name)); }

  tool::SoundDefinitionBlock m_Built;
  ZSoundBlockView m_Block;
};

TEST_F(ZSoundGroupValuesTest, EffectiveValuesMultiplyAndAddDownTheTree) {
  // These three have no parent, so recomputing from them reaches all eight groups.
  for (const char* root : {"Top", "Low", "SFX_User"}) ZSoundGroup::RecomputeTree(m_Block, Group(root));
  // Volume multiplies along the chain whether or not a group accumulates: Own is 1 × 0.5 × 0.5 =
  // 0.25. Pitch takes in the parents only with accumulate: Own stays at 5, while Sum gets 5 + 20 +
  // 100 = 125.
  struct Case {
    const char* group;
    float volume, pitch;
  } cases[] = {
      {"Top", 0.5f, 100.0f},   {"Mid", 0.25f, 120.0f},  // accumulates its own and Top's pitch
      {"Own", 0.25f, 5.0f},    {"Sum", 0.25f, 125.0f},  // the whole chain, whatever the parents do
      {"Low", 0.8f, 0.0f},     {"Loud", 1.0f, 0.0f},    // 2.0 × 0.8 is held to 1
      {"Under", 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(Volume(c.group), c.volume) << c.group;
    EXPECT_FLOAT_EQ(Pitch(c.group), c.pitch) << c.group;
  }
  // The third value copies the 32 bits at the maximum members.
  EXPECT_EQ(LoadLE32(Group("Sum") + 56), LoadLE32(Group("Sum") + snd::kGroupMaxMembers));
}

TEST_F(ZSoundGroupValuesTest, SetValuesRecomputesTheGroupAndEverythingBelowIt) {
  // Top's pitch drops from 100 to 10, so Sum becomes 5 + 20 + 10 = 35, and Mid's volume becomes
  // 0.5 × 0.2 = 0.1.
  ZSoundGroup::SetValues(m_Block, Group("Top"), 0.2f, 10.0f, 0x00050003u);
  EXPECT_FLOAT_EQ(Volume("Top"), 0.2f);
  EXPECT_FLOAT_EQ(Volume("Mid"), 0.1f);
  EXPECT_FLOAT_EQ(Volume("Own"), 0.1f);
  EXPECT_FLOAT_EQ(Pitch("Sum"), 35.0f);
  // The low half of 0x00050003 is read here; the copy at 56 holds all 32 bits.
  EXPECT_EQ(LoadLE16(Group("Top") + snd::kGroupMaxMembers), 3);
  EXPECT_EQ(LoadLE32(Group("Top") + 56), 0x00050003u);
  // Another tree is left alone.
  EXPECT_FLOAT_EQ(Volume("Low"), 0.8f);
}

TEST_F(ZSoundGroupValuesTest, OptionsSetANamedUserGroupsVolumeFromTheSliderAndKeepTheRest) {
  ZSoundDefinitions definitions;
  std::string error;
  ASSERT_TRUE(definitions.Attach(m_Built.bytes.data(), std::uint32_t(m_Built.bytes.size()), error)) << error;
  IAudioUserOptions options(&definitions);
  EXPECT_EQ(ZSoundGroup::FindByName(m_Block, options, "SFX_User"), Group("SFX_User"));
  EXPECT_EQ(ZSoundGroup::FindByName(m_Block, options, "Top"), nullptr);  // not a user group
  EXPECT_EQ(ZSoundGroup::FindByName(m_Block, options, "sfx_user"), nullptr);
  const std::uint32_t third = LoadLE32(Group("SFX_User") + snd::kGroupMaxMembers);
  // The slider value is a percentage whose fraction is dropped, not rounded: 60.9 becomes 0.6.
  // Under then follows with 0.5 × 0.6 = 0.3.
  ASSERT_TRUE(ZSoundGroup::SetUserVolume(m_Block, options, "SFX_User", 60.9f));
  EXPECT_FLOAT_EQ(LoadLEFloat(Group("SFX_User") + snd::kGroupVolume), 0.6f);
  EXPECT_FLOAT_EQ(Volume("Under"), 0.3f);
  EXPECT_EQ(LoadLE32(Group("SFX_User") + snd::kGroupMaxMembers), third);
  EXPECT_FALSE(ZSoundGroup::SetUserVolume(m_Block, options, "Dialog_User", 50.0f));
}

TEST_F(ZSoundGroupValuesTest, CyclesInDamagedTreesEnd) {
  // A parent chain that loops (Top's parent is Own, Own's chain leads back to Top) and a
  // sub-group list that leads back up (Mid lists Top): every walk ends.
  StoreLE32(Group("Top") + snd::kGroupParent, m_Built.ids.at("Own"));
  // Replace has to find Own in Mid's list, otherwise the downward loop Top, Mid, Top would not
  // exist and the test would prove nothing.
  ZSoundHandleArray subGroups(m_Block, Group("Mid"), snd::kGroupSubGroups);
  ASSERT_TRUE(subGroups.Replace(m_Built.ids.at("Own"), m_Built.ids.at("Top")));
  ZSoundGroup::RecomputeTree(m_Block, Group("Top"));
  ZSoundGroup::SetValues(m_Block, Group("Own"), 0.5f, 0.0f, 0);
  EXPECT_LE(Volume("Own"), 1.0f);
  EXPECT_GE(Volume("Own"), 0.0f);
}

TEST_F(ZSoundGroupValuesTest, RecordsThatAreNoGroupsAreLeftAlone) {
  std::uint8_t* top = Group("Top");
  StoreLE32(top, kSndKindList);
  // Copied after the kind was overwritten, so the comparison shows only what SetValues did.
  const std::vector<std::uint8_t> before = m_Built.bytes;
  ZSoundGroup::SetValues(m_Block, top, 0.1f, 1.0f, 1);
  EXPECT_EQ(m_Built.bytes, before);
  EXPECT_FLOAT_EQ(ZSoundGroup::EffectiveVolume(m_Block, top), 1.0f);
  // The kind says group but the record lies outside the block, so the kind alone must not be
  // enough.
  std::uint8_t outside[80] = {};
  StoreLE32(outside, kSndKindGroup);
  EXPECT_FALSE(ZSoundGroup::IsGroup(m_Block, outside));
}

}  // namespace
}  // namespace vq

