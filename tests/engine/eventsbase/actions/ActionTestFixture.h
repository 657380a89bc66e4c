// A scene for the object-action tests: the event fixture with the message ids resolved, level
// values, and stand-in characters registered under the class names the actions test for
// ("ZIKLNKOBJ", "ZCTRLIKLNKOBJ", "ZPlayer") and an item class ("ZItem"). A character answers
// CanOperateObject by its reach and writes down the range messages it receives; the player's
// own decisions go through a recording IActionUsers.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/eventsbase/actions/ZAction.h"
#include "engine/eventsbase/actions/ZActionController.h"
#include "engine/eventsbase/actions/ZActionMessages.h"
#include "engine/eventsbase/actions/ZActionUsers.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/engine/eventsbase/EventTestSupport.h"

namespace vq::test {

struct CharacterEntry {
  std::string character;
  std::string what;  // "enter", "leave", "asked", "place"
  std::string object;
  bool operator==(const CharacterEntry&) const = default;
};

inline void PrintTo(const CharacterEntry& e, std::ostream* out) {
  *out << e.character << " " << e.what << " " << e.object;
}

class TestCharacter : public TestGeom {
  VQ_GEOM_CLASS(TestCharacter)
 public:
  static std::vector<CharacterEntry> log;
  // Allows an action whose object lies within this distance of it (CanOperateObject).
  float reach = 1e30f;
  bool logAsked = false;
  int OnMessage(std::uint32_t message, std::uint32_t data) override;
};

class TestControlledCharacter : public TestCharacter {
  VQ_GEOM_CLASS(TestControlledCharacter)
};

class TestPlayerCharacter : public TestControlledCharacter {
  VQ_GEOM_CLASS(TestPlayerCharacter)
};

class TestItemGeom : public TestGeom {
  VQ_GEOM_CLASS(TestItemGeom)
};

constexpr std::int32_t kTestCharacterConstant = 0x7E2000A1;
constexpr std::int32_t kTestControlledConstant = 0x7E2000A2;
constexpr std::int32_t kTestPlayerConstant = 0x7E2000A3;
constexpr std::int32_t kTestItemConstant = 0x7E2000A4;

class RecordingActionUsers final : public IActionUsers {
 public:
  RecordingActionUsers() { m_pPrevious = SetActionUsers(this); }
  ~RecordingActionUsers() override { SetActionUsers(m_pPrevious); }
  bool CanUseGeomAction(ZGEOM*, ZEVENTREF) override { return playerCanUse; }
  void UseGeomAction(ZGEOM* character, ZEVENTREF action) override { used.push_back({character, action}); }
  bool playerCanUse = true;
  std::vector<std::pair<ZGEOM*, ZEVENTREF>> used;

 private:
  IActionUsers* m_pPrevious;
};

class ActionSceneTest : public EventSceneTest, public IMessageRegistry {
 protected:
  explicit ActionSceneTest(SceneSizes sizes = {});
  ~ActionSceneTest() override;
  std::int32_t RegisterMessage(const char* name, std::int32_t, std::int32_t, std::int32_t) override {
    return registry.Register(name);
  }

  // A geom under the root at x (y = z = 0); of the class by constant.
  ZGEOM* Place(const char* name, float x, std::int32_t classConstant = kTestGeomConstant);
  TestCharacter* Character(const char* name, float x, std::int32_t classConstant = kTestCharacterConstant) {
    return static_cast<TestCharacter*>(Place(name, x, classConstant));
  }
  // A running action on the geom, set up by `setup` before it starts.
  ZAction* AddAction(ZGEOM* geom, const char* text = "Use", std::int32_t type = AT_BUTTON,
                     const char* textId = nullptr);
  static void MoveTo(ZGEOM* geom, float x);
  ZActionController* Controller() { return GetActionController(false); }
  // The band of the object's owner action in the evaluator of `owner`, -1 when absent.
  int BandOf(ZGEOM* owner, ZAction* action);
  static std::vector<CharacterEntry> TakeLog();

  CCom levelValues;
  RecordingActionUsers users;
};

}  // namespace vq::test
