/*
 * Checks how text settings become the typed values that start the sound system.
 * ReadSoundIniSettings is compared through Same with a default-constructed expectation that one
 * table row has altered. ReadSynthStartChoice returns a value taken at the moment of the call, so
 * the test reads it again after changing the configuration.
 */
#include "engine/audio/soundengine/_wintel/ZSoundWintelSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/audio/soundengine/_wintel/SoundWintelRig.h"

namespace vq {
namespace {

// The fields are listed by hand: one added to the settings goes unchecked by the table test until
// it is added here too.
bool Same(const ZSoundIniSettings& a, const ZSoundIniSettings& b) {
  return a.enableDirectSound == b.enableDirectSound && a.enableDieselPower == b.enableDieselPower &&
         a.streamCount == b.streamCount && a.eaxDisable == b.eaxDisable && a.noEnvMorph == b.noEnvMorph &&
         a.dpFlushMask == b.dpFlushMask && a.hasNumSoundBuffers == b.hasNumSoundBuffers &&
         a.numSoundBuffers == b.numSoundBuffers && a.soundInfo == b.soundInfo;
}

// Each key moves its own field and no other; absent keys give the defaults.
TEST(SoundIniSettings, EachKeySetsItsOwnField) {
  struct Case {
    const char* key;
    const char* value;  // null: the key is absent
    // Alters a default-constructed expectation, so an empty body says that the value leaves the
    // defaults alone.
    void (*expect)(ZSoundIniSettings&);
  };
  // Stream counts are held to 1..4: -5 gives 1 and 9 gives 4. For Dp_Flush the word "default" sets
  // 3, whereas "all", "listener" and an empty value leave the mask as constructed.
  const Case cases[] = {
      {"EnableDirectSound", nullptr, [](ZSoundIniSettings&) {}},
      {"EnableDirectSound", "", [](ZSoundIniSettings&) {}},
      {"EnableDirectSound", "3", [](ZSoundIniSettings&) {}},
      {"EnableDirectSound", "0", [](ZSoundIniSettings& s) { s.enableDirectSound = false; }},
      {"EnableDieselPower", "", [](ZSoundIniSettings&) {}},
      {"EnableDieselPower", "0", [](ZSoundIniSettings&) {}},
      {"EnableDieselPower", "1", [](ZSoundIniSettings& s) { s.enableDieselPower = true; }},
      {"NumberOfStreams", "0", [](ZSoundIniSettings& s) { s.streamCount = 1; }},
      {"NumberOfStreams", "-5", [](ZSoundIniSettings& s) { s.streamCount = 1; }},
      {"NumberOfStreams", "2", [](ZSoundIniSettings& s) { s.streamCount = 2; }},
      {"NumberOfStreams", "9", [](ZSoundIniSettings& s) { s.streamCount = 4; }},
      {"EaxDisable", "", [](ZSoundIniSettings& s) { s.eaxDisable = true; }},
      {"NoEnvMorph", "0", [](ZSoundIniSettings& s) { s.noEnvMorph = true; }},  // presence counts
      {"SoundInfo", "", [](ZSoundIniSettings& s) { s.soundInfo = true; }},
      {"NumSoundBuffers", "24", [](ZSoundIniSettings& s) {
         // Two fields move together, so a count that was given can be told from an absent key.
         s.hasNumSoundBuffers = true;
         s.numSoundBuffers = 24;
       }},
      {"Dp_Flush", "default", [](ZSoundIniSettings& s) { s.dpFlushMask = 3; }},
      {"Dp_Flush", "ENGINE", [](ZSoundIniSettings& s) { s.dpFlushMask = 2; }},
      {"Dp_Flush", "AllButListener", [](ZSoundIniSettings& s) { s.dpFlushMask = 7; }},
      {"Dp_Flush", "all", [](ZSoundIniSettings&) {}},
      {"Dp_Flush", "listener", [](ZSoundIniSettings&) {}},
      {"Dp_Flush", "", [](ZSoundIniSettings&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + (c.value ? c.value : "(absent)"));
    test::VariableHost host;
    // An empty string is stored and null is not, which separates a key that is present but empty
    // from an absent one.
    if (c.value) host.vars[c.key] = c.value;
    ZSoundIniSettings expected;
    c.expect(expected);
    EXPECT_TRUE(Same(ReadSoundIniSettings(host), expected));
  }
}

TEST(SynthStartChoice, ComesFromTheUserSettings) {
  test::VariableHost host;
  // Without a configuration EAX is off; with an empty one, as below, it is on.
  const ZSynthStartChoice none = ReadSynthStartChoice(nullptr);
  EXPECT_TRUE(none.backend.empty());
  EXPECT_FALSE(none.eax);
  EXPECT_EQ(none.buffers, 0);
  EXPECT_TRUE(none.allowHardware);

  CConfiguration config(host);
  ZSynthStartChoice c = ReadSynthStartChoice(&config);
  EXPECT_TRUE(c.backend.empty());
  EXPECT_TRUE(c.useEax && c.eax);  // EAX is wished for unless the user says otherwise
  EXPECT_EQ(c.buffers, 0);
  EXPECT_TRUE(c.allowHardware);

  config.SetString("SoundRender", "DieselPower");
  config.SetInt("UseEAX", 0);
  config.SetInt("NumSoundBuffers", 20);
  c = ReadSynthStartChoice(&config);
  EXPECT_EQ(c.backend, "DieselPower");
  EXPECT_FALSE(c.useEax || c.eax);
  EXPECT_EQ(c.buffers, 20);

  // Soft buffers forced: neither hardware nor EAX, though the EAX wish itself is kept.
  config.SetInt("UseEAX", 1);
  config.SetInt("ForceSoftBuffers", 1);
  c = ReadSynthStartChoice(&config);
  // eax is the wish less the forced soft buffers: wished and not forced gave true above, not
  // wished gave false, and wished but forced gives false here.
  EXPECT_TRUE(c.useEax);
  EXPECT_FALSE(c.eax);
  EXPECT_FALSE(c.allowHardware);
}

}  // namespace
}  // namespace vq
