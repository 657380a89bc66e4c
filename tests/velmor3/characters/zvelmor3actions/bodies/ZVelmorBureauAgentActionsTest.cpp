// Sedating and reviving the allied agent with the heart-attack syringe: where the player stands,
// the frame that ends each, what the agent hears, the syringe back in the inventory and what the
// player had given up coming back; the starts refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorBureauAgentActions.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq::test {
namespace bureauagenttest {

using Sedate = ZVelmorSedateBureauAgent;
using Revive = ZVelmorReviveBureauAgent;
constexpr float kAgentTick = 1.0f / 25.0f;

class BureauAgentTest : public PlayerTestScene {
 protected:
  BureauAgentTest() {
    LinkInventory();
    scene->SetEventStage(5);
    LoadAnimations(SetOf("Sets\\Hero", {Plain("/_Special/WqKillAgent", 300), Plain("/_Special/Bureau_WakeUp", 230)}));
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    player = MakePlayerOf(setup);
  }
  // A game weapon of a fresh template named `templateName`, carried by the player.
  ZItem* Carried(const char* templateName) {
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, templateName);
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3ItemWeapon>());
    if (!item) return nullptr;
    item->SetAttachBox(GetRefFromGeom(MakeChild((std::string(templateName) + "Handle").c_str(), root)));
    player->AddItem(GetRefFromGeom(item));
    return item;
  }
  ZWQ3Actor* Agent(const char* name) {
    ZWQ3Actor* agent = MakeActorInGroup(name, ZVec3{0.0f, 0.0f, -150.0f});
    if (agent) agent->SetActorState(ZActor::kStateAlive);
    return agent;
  }
  bool Running(std::int32_t id) const { return player->IsActionActive(id); }
  ZVec3 Feet() const {
    ZVec3 p;
    player->GetWorldPosition(p);
    return p;
  }

  ZVelmor3* player = nullptr;
};

// Each stands at its point beside the agent (in his space) and ends at its frame; the agent hears
// his message; the syringe is in the right hand meanwhile and back in the inventory, stowed, at
// the end; the controls, the injecting state, the view and the crowd weights come back.
TEST_F(BureauAgentTest, EachEndsAtItsFrameWithTheSyringeBack) {
  ASSERT_NE(player, nullptr);
  ZItem* other = Carried("CC_Knife_01");
  ZItem* syringe = Carried("cc_syringe_heartattack_01_Case");
  ASSERT_TRUE(other && syringe);
  const struct {
    const char* what;
    std::int32_t id;
    int endTick;  // the frame of 1/25 s after the begin that ends it
    ZVec3 stand;  // in the agent's space
    std::int32_t ZWQ3Actor::*counter;
    float agentWeightAfter;
  } kCases[] = {
      {"sedate", Sedate::kActionId, 280, ZVec3{17.0f, 0.0f, -82.0f}, &ZWQ3Actor::m_nSedations, 0.0f},
      {"revive", Revive::kActionId, 210, ZVec3{70.0f, 0.0f, 40.0f}, &ZWQ3Actor::m_nRevivals, 1.0f},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ZWQ3Actor* agent = Agent(("Agent" + std::to_string(++n)).c_str());
    ASSERT_NE(agent, nullptr);
    if (c.id == Sedate::kActionId)
      player->StartSedateAgent(agent, nullptr);
    else
      EXPECT_EQ(player->StartReviveAgent(agent, nullptr), 0);
    Frame(player, kAgentTick);
    ASSERT_TRUE(Running(c.id));
    EXPECT_EQ(agent->*c.counter, 1);
    EXPECT_EQ(player->GetRightHandItem(), syringe);
    EXPECT_TRUE(player->IsInjecting());
    EXPECT_EQ(player->GetBoidWeight(), 0.0f);
    if (agent->GetBoid()) {
      EXPECT_EQ(agent->GetBoid()->m_Weight, 0.0f);
    }
    EXPECT_FALSE(player->AreControlsEnabled());
    Frame(player, kAgentTick);
    const ZVec3 feet = Feet();
    ZVec3 origin;
    agent->GetWorldPosition(origin);
    EXPECT_NEAR(feet.x, origin.x + c.stand.x, 1.0f);
    EXPECT_NEAR(feet.z, origin.z + c.stand.z, 1.0f);
    int tick = 2;
    while (Running(c.id) && tick < 400) {
      Frame(player, kAgentTick);
      ++tick;
    }
    EXPECT_NEAR(tick, c.endTick, 2);
    EXPECT_EQ(player->GetRightHandItem(), nullptr);
    EXPECT_TRUE(player->ContainsItem(GetRefFromGeom(syringe)));
    EXPECT_EQ(syringe->GetState(), IS_HIDE);
    EXPECT_FALSE(player->IsInjecting());
    EXPECT_TRUE(player->AreControlsEnabled());
    EXPECT_EQ(player->GetBoidWeight(), 1.0f);
    if (agent->GetBoid()) {
      EXPECT_EQ(agent->GetBoid()->m_Weight, c.agentWeightAfter);
    }
  }
}

// Refused at the start, with a log line: no syringe carried, an agent that is gone, no animation.
TEST_F(BureauAgentTest, RefusedStarts) {
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* agent = Agent("Agent");
  ASSERT_NE(agent, nullptr);
  {
    ScopedLogCapture log;
    player->StartSedateAgent(agent, nullptr);
    Frame(player, kAgentTick);
    EXPECT_TRUE(log.Contains("no \"CC_Syringe_HeartAttack_01\""));
    EXPECT_FALSE(Running(Sedate::kActionId));
    EXPECT_EQ(agent->m_nSedations, 0);
    EXPECT_TRUE(player->AreControlsEnabled());
  }
  ZItem* syringe = Carried("CC_Syringe_HeartAttack_01");
  ASSERT_NE(syringe, nullptr);
  {
    ScopedLogCapture log;
    player->StartReviveAgent(nullptr, nullptr);
    Frame(player, kAgentTick);
    EXPECT_TRUE(log.Contains("agent to revive is gone"));
    EXPECT_FALSE(Running(Revive::kActionId));
  }
  {
    ScopedLogCapture log;
    ZVelmor3::ActionStart start;
    start.id = Revive::kActionId;
    start.geoms[0] = GetRefFromGeom(agent);
    ASSERT_TRUE(player->StartGameAction(start));
    Frame(player, kAgentTick);
    EXPECT_TRUE(log.Contains("animation to revive the agent is missing"));
    EXPECT_FALSE(Running(Revive::kActionId));
    EXPECT_EQ(agent->m_nRevivals, 0);
    EXPECT_EQ(player->GetRightHandItem(), nullptr);
    EXPECT_TRUE(player->AreControlsEnabled());
  }
}

}  // namespace bureauagenttest
}  // namespace vq::test
