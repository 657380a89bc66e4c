// The player sedates and revives the allied agent (see the header).
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorBureauAgentActions.h"

#include <cctype>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "velmor3/background/inventory/CInventory.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq {

// Both actions share one Begin and OnEnd and differ only in these Kind records: log word, callback
// frame, stand offset, message to the agent, and whether OnEnd restores the agent's boid weight. A
// Make function copies agent, syringe and animation from the player's start request; Begin checks
// them, then takes controls, movement, view and syringe, and OnEnd gives these back.
const ZVelmorBureauAgentAction::Kind ZVelmorSedateBureauAgent::kKind{
    "sedate", kCallbackFrame, ZVec3{17.0f, 0.0f, -82.0f}, kMsgSedate, false};
const ZVelmorBureauAgentAction::Kind ZVelmorReviveBureauAgent::kKind{
    "revive", kCallbackFrame, ZVec3{70.0f, 0.0f, 40.0f}, kMsgRevive, true};

namespace bureauagent {

// Both strings come by value, so lowering them leaves the caller's text alone. The cast to
// unsigned char matters because tolower is undefined for negative char values.
bool HoldsCaseBlind(std::string text, std::string part) {
  for (std::string* s : {&text, &part})
    for (char& c : *s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text.find(part) != std::string::npos;
}

ZLnkAction* Fill(ZVelmorBureauAgentAction* action, ZVelmor3& player) {
  if (!action) return nullptr;
  action->m_pAnimation = player.m_ActionStart.anims[0];
  action->m_rAgent = player.m_ActionStart.geoms[0];
  action->m_rSyringe = player.m_ActionStart.item;
  return action;
}

}  // namespace bureauagent

ZLnkAction* MakeSedateBureauAgentAction(ZVelmor3& player, std::int32_t) {
  return bureauagent::Fill(new ZVelmorSedateBureauAgent(&player), player);
}

ZLnkAction* MakeReviveBureauAgentAction(ZVelmor3& player, std::int32_t) {
  return bureauagent::Fill(new ZVelmorReviveBureauAgent(&player), player);
}

// Returns the first weapon in list order whose template name contains kSyringeTemplate in any
// case; stale refs and items without a template are passed over.
ZItem* ZVelmorBureauAgentAction::FindHeartAttackSyringe(ZVelmor3& player) {
  const ZInventoryList* list = player.GetItemList();
  if (!list) return nullptr;
  for (ZGEOMREF ref : *list) {
    ZGEOM* geom = GetGeomFromRef(ref);
    if (!geom || !geom->IsKindOf<ZWQ3ItemWeapon>()) continue;
    const ZItemTemplate* templ = static_cast<ZItem*>(geom)->GetTemplate();
    if (templ && bureauagent::HoldsCaseBlind(templ->GetName(), kSyringeTemplate)) return static_cast<ZItem*>(geom);
  }
  return nullptr;
}

// Turns the agent-local offset into a world position and takes the rotation from the horizontal
// direction agent to player. With an unrotated agent at (100, 0, 200) and offset (17, 0, -82), the
// position is (117, 0, 118) and the direction about (0.20, 0, -0.98).
void ZVelmorBureauAgentAction::StandPoint(ZGEOM& agent, const ZVec3& local, ZMat3& rotation, ZVec3& position) {
  ZMat3 agentRotation;
  ZVec3 origin;
  agent.GetBaseGeom()->GetWorldTransform(agentRotation, origin);
  position = local;
  ZVec3::RotateByMat3(position, agentRotation);
  ZVec3::Add(position, position, origin);
  // Height is left out so that a vertical offset cannot tilt the player.
  ZVec3 away{position.x - origin.x, 0.0f, position.z - origin.z};
  // Too short to normalize: the agent's own rotation serves instead.
  if (ZVec3::Length(away) < 1e-3f) {
    rotation = agentRotation;
    return;
  }
  ZVec3::Normalize(away);
  ZMat3::SetFromDirection(rotation, &away, nullptr);
}

ZActor* ZVelmorBureauAgentAction::Agent() const {
  ZGEOM* geom = GetGeomFromRef(m_rAgent);
  return geom && geom->IsKindOf<ZActor>() ? static_cast<ZActor*>(geom) : nullptr;
}

bool ZVelmorBureauAgentAction::Begin() {
  if (!m_pPlayer) return false;
  ZVelmor3& player = *m_pPlayer;
  ZActor* agent = Agent();
  if (!agent) {
    Log("Player: the agent to %s is gone or no character; nothing starts\n", m_Kind.what);
    return false;
  }
  ZGEOM* given = GetGeomFromRef(m_rSyringe);
  // The syringe named in the start request goes first; the inventory is searched only when that
  // ref yields no item.
  ZItem* syringe = given && given->IsKindOf<ZItem>() ? static_cast<ZItem*>(given) : FindHeartAttackSyringe(player);
  if (!syringe) {
    Log("Player: he carries no \"%s\" to %s the agent with; nothing starts\n", kSyringeTemplate, m_Kind.what);
    return false;
  }
  // The last check that can refuse, placed before anything is taken from the player, so a refused
  // start has nothing to undo.
  if (!m_pAnimation || !PlayAnimation(m_pAnimation, 0.0f, -1.0f)) {
    Log("Player: the animation to %s the agent is missing; nothing starts\n", m_Kind.what);
    return false;
  }
  // Keeps the syringe actually used, perhaps one found by the search, so OnEnd stores the same
  // one.
  m_rSyringe = GetRefFromGeom(syringe);
  m_bBegun = true;
  player.LockControlsForView(false);
  player.PushMovementBlock();
  AddFrameCallback(m_Kind.callbackFrame, 0);
  player.TakeItemInFirstHand(syringe);
  syringe->SetState(IS_SHOW);
  ZMat3 rotation;
  ZVec3 stand;
  StandPoint(*agent, m_Kind.stand, rotation, stand);
  // The player is moved to the stand point through root motion over kAlignFrames; if that is
  // refused he is put there at once.
  if (!player.AdvanceRootMotion(rotation, stand, kAlignFrames)) player.SetForcedTransform(rotation, stand);
  agent->HandleMessage(m_Kind.message, 0, nullptr);
  player.m_bInjecting = true;
  player.m_fInjectingTime = 0.0f;
  player.SetBoidWeight(0.0f);
  agent->SetBoidWeight(0.0f);
  player.BeginForcedConsoleCamera();
  return true;
}

void ZVelmorBureauAgentAction::OnEnd() {
  // Without a completed start the unlock and the pop below would have no matching lock and push.
  if (!m_bBegun) return;
  ZVelmor3& player = *m_pPlayer;
  ZGEOM* geom = GetGeomFromRef(m_rSyringe);
  // Resolved afresh, since the syringe may have gone during the animation; the rest is given back
  // regardless.
  if (geom && geom->IsKindOf<ZItem>()) {
    auto* syringe = static_cast<ZItem*>(geom);
    player.StoreFirstHandItem(syringe);
    player.AddItem(m_rSyringe);
    syringe->SetState(IS_HIDE);
  }
  player.m_bInjecting = false;
  player.m_fInjectingTime = 0.0f;
  player.UnlockControls();
  player.PopMovementBlock();
  // True for revive only: a sedated agent keeps the zero weight Begin gave him.
  if (m_Kind.agentBackInCrowd)
    if (ZActor* agent = Agent()) agent->SetBoidWeight(1.0f);
  player.SetBoidWeight(1.0f);
  player.EndForcedConsoleCamera();
}

}  // namespace vq
