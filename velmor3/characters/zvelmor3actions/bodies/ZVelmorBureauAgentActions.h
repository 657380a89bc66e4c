// ZVelmorSedateBureauAgent (id 0x1000001D) and ZVelmorReviveBureauAgent (id 0x10000023): the
// player puts the allied agent of a mission under with the heart-attack syringe, and later wakes
// him with it. Both play one animation of the player's with the syringe in his right hand,
// standing at a fixed point beside the agent, and end at one frame of it (280 to sedate, 210 to
// revive); the agent hears 2206 or 2210 at the start.
//
// While it runs the controls are locked, a movement block is held, he counts as injecting, the
// console camera is forced and neither he nor the agent weighs in the crowd; the end gives all
// of it back (the sedated agent stays out of the crowd, a revived one counts again) and the
// syringe goes back into the inventory, stowed.
//
// Without a syringe given, the first game weapon of the inventory whose template's name holds
// "CC_Syringe_HeartAttack_01" (in any case) is taken. Refused at the start, with a log line: an
// agent that is gone or no character, no such syringe, or no animation.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZActor;
class ZItem;

class ZVelmorBureauAgentAction : public ZVelmorAction {
 public:
  static constexpr const char* kSyringeTemplate = "CC_Syringe_HeartAttack_01";
  static constexpr float kAlignFrames = 10.0f;

  bool Begin() override;
  // The one callback ends it.
  bool OnAnimationEvent() override { return false; }
  void OnEnd() override;

  const Animation::Header* m_pAnimation = nullptr;
  ZGEOMREF m_rAgent = 0;
  ZGEOMREF m_rSyringe = 0;

  // The inventory's heart-attack syringe; null when he carries none.
  static ZItem* FindHeartAttackSyringe(ZVelmor3& player);
  // Where he stands: the agent's point `local` in world space, facing away from the agent.
  static void StandPoint(ZGEOM& agent, const ZVec3& local, ZMat3& rotation, ZVec3& position);

 protected:
  struct Kind {
    const char* what;      // "sedate", "revive"
    float callbackFrame;   // the frame that ends it
    ZVec3 stand;           // in the agent's space
    std::uint32_t message; // the agent hears it at the start
    bool agentBackInCrowd; // the end sets the agent's boid weight back to 1
  };
  ZVelmorBureauAgentAction(std::int32_t actionId, ZVelmor3* player, const Kind& kind)
      : ZVelmorAction(actionId, player), m_Kind(kind) {}

 private:
  ZActor* Agent() const;
  const Kind& m_Kind;
  bool m_bBegun = false;
};

class ZVelmorSedateBureauAgent : public ZVelmorBureauAgentAction {
 public:
  static constexpr std::int32_t kActionId = 0x1000001D;
  static constexpr std::uint32_t kMsgSedate = 2206;
  static constexpr float kCallbackFrame = 280.0f;
  explicit ZVelmorSedateBureauAgent(ZVelmor3* player) : ZVelmorBureauAgentAction(kActionId, player, kKind) {}
  const char* GetName() const override { return "ZVelmorSedateBureauAgent"; }
  static const Kind kKind;
};

class ZVelmorReviveBureauAgent : public ZVelmorBureauAgentAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000023;
  static constexpr std::uint32_t kMsgRevive = 2210;
  static constexpr float kCallbackFrame = 210.0f;
  explicit ZVelmorReviveBureauAgent(ZVelmor3* player) : ZVelmorBureauAgentAction(kActionId, player, kKind) {}
  const char* GetName() const override { return "ZVelmorReviveBureauAgent"; }
  static const Kind kKind;
};

// The action the player's last start asked for (animation, agent, syringe); null when the pool is
// full.
ZLnkAction* MakeSedateBureauAgentAction(ZVelmor3& player, std::int32_t id);
ZLnkAction* MakeReviveBureauAgentAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorSedateBureauAgent) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");
static_assert(sizeof(ZVelmorReviveBureauAgent) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
