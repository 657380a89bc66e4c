/*
 * Checks how the list of sound back-ends is filled, searched and logged. Probe tries the enabled
 * back-ends with their device openers and registers those that answer, recording what the device
 * offers. The rest of the code then picks an entry by name or position, with the first entry
 * standing in for an unknown name. Scripted devices let the table vary voices, EAX and failure to
 * open independently.
 */
#include "engine/audio/soundengine/_wintel/ZSynthBackendList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/soundengine/_wintel/ZSoundWintelSettings.h"
#include "tests/engine/audio/soundengine/_wintel/SoundWintelRig.h"
#include "tests/engine/audio/synth/_wintel/NullDeviceRig.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

std::function<dsound::Device*()> NoDevice() {
  return []() -> dsound::Device* { return nullptr; };
}

// Gathers the names in list order and checks on the way that the index stored in an entry is its
// position.
std::vector<std::string> Names(const ZSynthBackendList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetCount(); ++i) {
    EXPECT_EQ(list.Get(i)->index, i);
    names.push_back(list.Get(i)->name);
  }
  return names;
}

// What the probes find on the scripted device decides what is registered, in which order and
// with which capabilities.
TEST(SynthBackendList, RegistersTheBackendsWhoseProbesAnswer) {
  struct Case {
    const char* what;
    bool directSound, dieselPower;  // enabled
    bool deviceForDs, deviceForDp;  // a device opens
    std::uint32_t hardwareVoices;
    bool eax, eaxDisable;
    std::uint8_t dpFlush;
    std::vector<std::string> names;
    int dsBuffers;
    int dsEax;
    int dsHardware;
  };
  // The device's voice count becomes the buffer limit, as with 128 and 40. With 0 voices the limit
  // is 64 and neither hardware nor EAX is reported, although that device has EAX.
  const Case cases[] = {
      {"DirectSound with hardware and EAX", true, false, true, true, 128, true, false, 15, {"DirectSound"}, 128, 1, 1},
      {"EAX refused by the ini", true, false, true, true, 128, true, true, 15, {"DirectSound"}, 128, 0, 1},
      {"a device without EAX", true, false, true, true, 40, false, false, 15, {"DirectSound"}, 40, 0, 1},
      {"no hardware voices", true, false, true, true, 0, true, false, 15, {"DirectSound"}, 64, 0, 0},
      {"both, in order", true, true, true, true, 128, true, false, 7, {"DirectSound", "DieselPower"}, 128, 1, 1},
      {"DirectSound's probe fails", true, true, false, true, 128, true, false, 2, {"DieselPower"}, 0, 0, 0},
      {"DieselPower's probe fails", true, true, true, false, 128, true, false, 15, {"DirectSound"}, 128, 1, 1},
      {"DirectSound disabled", false, true, true, true, 128, true, false, 3, {"DieselPower"}, 0, 0, 0},
      {"nothing answers", true, true, false, false, 128, true, false, 15, {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared first, so it is destroyed last, after this row's list and rig.
    test::ScopedBackendDescriptors keep;
    test::NullDeviceRig rig;
    rig.script->hardwareVoices = c.hardwareVoices;
    rig.script->eax = c.eax;
    ZSoundIniSettings settings;
    settings.enableDirectSound = c.directSound;
    settings.enableDieselPower = c.dieselPower;
    settings.eaxDisable = c.eaxDisable;
    settings.dpFlushMask = c.dpFlush;
    ZSynthDeviceOpeners openers{c.deviceForDs ? rig.Opener() : NoDevice(), c.deviceForDp ? rig.Opener() : NoDevice()};
    test::ScopedLogCapture log;
    ZSynthBackendList list;
    list.Probe(settings, openers);
    EXPECT_EQ(Names(list), c.names);
    // Find falls back to the first entry, so the name is checked again. With DieselPower alone
    // registered, Find("DirectSound") returns DieselPower, which must not be held to DirectSound's
    // numbers.
    if (const ZSynthDeviceInfo* ds = list.Find("DirectSound"); ds && std::string(ds->name) == "DirectSound") {
      EXPECT_EQ(ds->maxBuffers, c.dsBuffers);
      EXPECT_EQ(ds->eaxSupported, c.dsEax);
      EXPECT_EQ(ds->hardwareOrFlush, c.dsHardware);
      // eaxAllowed follows the ini switch alone, while eaxSupported also needs the device: the row
      // with 40 voices and no EAX expects 1 and 0.
      EXPECT_EQ(ds->eaxAllowed, c.eaxDisable ? 0 : 1);
      EXPECT_STREQ(ds->displayName, c.dsHardware ? "Direct Sound" : "Direct Sound (SW)");
    }
    if (const ZSynthDeviceInfo* dp = list.Find("DieselPower"); dp && std::string(dp->name) == "DieselPower") {
      EXPECT_EQ(dp->maxBuffers, 32);
      EXPECT_EQ(dp->eaxSupported, 0);
      // The same field has two meanings: a hardware flag for DirectSound, the flush mask from the
      // settings here.
      EXPECT_EQ(dp->hardwareOrFlush, c.dpFlush);
      EXPECT_STREQ(dp->displayName, "AM:3D DieselPower");
    }
    EXPECT_EQ(log.Contains("DirectSound back-end did not answer"), c.directSound && !c.deviceForDs);
    EXPECT_EQ(log.Contains("DieselPower back-end did not answer"), c.dieselPower && !c.deviceForDp);
  }
}

TEST(SynthBackendList, FindsByNameElseTheFirst) {
  ZSynthDeviceInfo a, b;
  std::snprintf(a.name, sizeof a.name, "DirectSound");
  std::snprintf(b.name, sizeof b.name, "DieselPower");
  ZSynthBackendList list;
  EXPECT_EQ(list.Find("DirectSound"), nullptr);
  EXPECT_EQ(list.Find(nullptr), nullptr);
  EXPECT_EQ(list.Get(0), nullptr);
  // An empty list also answers 0, so an index of 0 does not prove that an entry exists.
  EXPECT_EQ(list.GetIndex("DieselPower"), 0);

  // The list keeps the pointer, as Find hands back &a itself, and Register writes the position
  // into the entry's index.
  ASSERT_TRUE(list.Register(&a));
  ASSERT_TRUE(list.Register(&b));
  EXPECT_FALSE(list.Register(&b));  // once only
  EXPECT_EQ(b.index, 1);
  struct Case {
    const char* name;
    const ZSynthDeviceInfo* found;
  };
  const Case cases[] = {{"DieselPower", &b}, {"dieselpower", &b}, {"DIRECTSOUND", &a}, {"OpenAL", &a},
                        {"Nothing", &a},     {"", &a},            {nullptr, &a}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(list.Find(c.name), c.found);
    EXPECT_EQ(list.GetIndex(c.name), c.found->index);
  }
  // Get goes strictly by position and, unlike Find, gives null outside the list.
  EXPECT_EQ(list.Get(1), &b);
  EXPECT_EQ(list.Get(2), nullptr);
  EXPECT_EQ(list.Get(-1), nullptr);

  // a and b hold two places already, so c takes the last one and d is turned away with the count
  // still at 3.
  ZSynthDeviceInfo c, d;
  EXPECT_TRUE(list.Register(&c));
  EXPECT_FALSE(list.Register(&d));  // three at most
  EXPECT_EQ(list.GetCount(), 3);
}

TEST(SynthBackendList, ListsEachBackendInTheLog) {
  ZSynthDeviceInfo a;
  std::snprintf(a.name, sizeof a.name, "DirectSound");
  std::snprintf(a.displayName, sizeof a.displayName, "Direct Sound (SW)");
  a.maxBuffers = 64;
  ZSynthBackendList list;
  {
    // The scope closes this capture before the next one opens, so the two List calls are checked
    // apart.
    test::ScopedLogCapture log;
    list.List();
    EXPECT_TRUE(log.Contains("no sound back-end"));
  }
  list.Register(&a);
  test::ScopedLogCapture log;
  list.List();
  // The line gives index, name, display name, buffer limit and EAX support in that order; a test
  // that changes the wording must change here too.
  EXPECT_TRUE(log.Contains("back-end 0 \"DirectSound\" (Direct Sound (SW)): 64 buffers, EAX no"));
}

}  // namespace
}  // namespace vq
