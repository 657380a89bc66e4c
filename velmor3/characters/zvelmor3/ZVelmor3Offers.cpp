// The player's offered actions: the choice of the best offer among the objects in reach, the
// once-a-frame cache the action control and the HUD read, and its use without a HUD.
//
// The objects in reach are those the level's action controller found usable and told the
// player about (MSG_ENTERITEMRANGE); each answers "Action_GetActionList" with the handle of
// its shared list of offers. Everything is held by handle and resolved on use, so an object or
// offer that went away in between is simply passed over.
#include <cstdint>

#include "engine/eventsbase/actions/ZAction.h"
#include "engine/eventsbase/actions/ZActionController.h"
#include "engine/eventsbase/actions/ZActionMessages.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOMSend.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3/ZWQ3ActionTypes.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmor3offers {

// The state bits that keep an offer out: disabled, not usable now, disabled by name.
constexpr std::int32_t kOfferBlockedBits = ZAction::kFlagDisabled | ZAction::kFlagNotUsable | ZAction::kFlagDisabledByName;
// The state bits of an offer switched off; whether it is usable now the pickup key asks itself.
constexpr std::int32_t kOfferDisabledBits = ZAction::kFlagDisabled | ZAction::kFlagDisabledByName;
// Keeps the score finite for an object whose centre is the eye itself.
constexpr float kDistanceBias = 1e-9f;
constexpr float kNoScore = -1e38f;

// Pick-ups and clothes reach the player through their own keys, never as the chosen offer.
// In line (as the helpers below): tested for every offer in reach, every frame.
inline bool IsChoosable(const ZAction& offer) {
  return (offer.m_Flags & kOfferBlockedBits) == 0 && offer.m_eType != AT_PICKUP && offer.m_eType != AT_CLOTHES;
}

// A pick-up offer of rounds lying free (not switched off, not held) that join
// rounds the player carries for a weapon he carries: taken by walking over them.
inline bool IsAmmunitionForHisWeapon(ZVelmor3& player, const ZAction& offer) {
  if (offer.m_eType != AT_PICKUP || (offer.m_Flags & kOfferDisabledBits) != 0) return false;
  ZGEOM* owner = offer.GetOwnerGeom();
  if (!owner || !owner->IsKindOf<ZItemAmmo>()) return false;
  const auto* ammo = static_cast<const ZItemAmmo*>(owner);
  return ammo->GetHolderRef() == 0 && player.CarriesRoundsFor(ammo);
}

// The owner of the object's shared list of offers, or null when it has none. `answer` is the
// slot `payload` names, kept for a whole walk: a payload per object cost as much as the answer.
// Asked once per object in reach and frame: in line in the walk, and the send with it when
// `baseSend` says the player's SendMessageTo is the geoms' own (an override is called as is).
__attribute__((always_inline)) inline ZAction* AskForOffers(ZVelmor3& player, bool baseSend, ZGEOM* object,
                                                            std::uint16_t message, ZEVENTREF& answer,
                                                            const ZMessagePayload<ZEVENTREF*>& payload) {
  answer = 0;
  if (baseSend) {
    ZEventBase* reached = nullptr;
    geomsend::SendMessageToGeom(object, message, payload.Handle(), &reached);
    // The list owner answers with its own handle: when that is the handle of the event the
    // question reached, and nothing was made or deleted since its look-up, it names that event.
    if (reached && answer == reached->GetRef()) return AsAction(reached);
  } else {
    player.SendMessageTo(object, message, payload.Handle());
  }
  return GetActionFromRef(answer);
}

}  // namespace velmor3offers

using namespace velmor3offers;

// The walk both choices make: over the objects in reach (not gone, not in a hand, not hidden),
// each asked for its offers; `accept` decides which offers count. The highest priority x w x f
// wins (see FindBestOfferedAction).
template <class Accept>
static ZAction* BestOffer(ZVelmor3& player, Accept&& accept) {
  REFTAB* inReach = player.GetActionsInReach();
  if (!inReach || inReach->GetCount() == 0) return nullptr;

  ZMat3 eyeRotation;
  ZVec3 eye;
  player.GetEyeTransform(eyeRotation, eye);
  // The eye faces its local -z: the way from an object back to the eye runs along +row0 when
  // the object lies straight ahead.
  const ZVec3 back = eyeRotation.row0;
  const ZItem* right = player.GetRightHandItem();
  const ZItem* left = player.GetLeftHandItem();

  ZEVENTREF answer = 0;
  const ZMessagePayload<ZEVENTREF*> payload(&answer);
  const std::uint16_t askForOffers = actionmsg::Action_GetActionList.Id();
  // The player's class is fixed for his life, so the send he would make is known for the walk.
  const bool baseSend = geomsend::SendsThroughBase(player);

  ZAction* best = nullptr;
  float bestScore = kNoScore;
  RefCursor cursor;
  inReach->BeginIteration(cursor);
  for (RefWord word = inReach->NextRef(cursor); word; word = inReach->NextRef(cursor)) {
    ZGEOM* object = GetGeomFromRef(ZGEOMREF(word));
    if (!object || object == right || object == left) continue;
    if (object->GetBaseGeom()->GetFlags() & kGeomHidden) continue;
    ZAction* listOwner = AskForOffers(player, baseSend, object, askForOffers, answer, payload);
    ZAction::List* list = listOwner ? listOwner->GetList() : nullptr;
    if (!list) continue;

    ZVec3 centre = object->GetBaseGeom()->GetCenter();
    object->GetBaseGeom()->LocalToWorldPoint(centre);
    ZVec3 v;
    ZVec3::Sub(v, eye, centre);
    const float w = 1.0f / (ZVec3::Length(v) + kDistanceBias);
    const float f = ZVec3::Dot(v, back) * w;
    const float weight = w * f;
    auto consider = [&](ZAction* offer) {
      if (!offer || !accept(*offer)) return;
      const float score = float(std::int32_t(offer->m_iValue)) * weight;
      if (score > bestScore) {
        bestScore = score;
        best = offer;
      }
    };
    // A list holds the handles of the actions that joined it and nothing else; a handle names
    // one event for its life, so one that resolves is still that action. The owner joins its
    // own list first and was resolved a moment ago: before the first `accept` nothing has run
    // that could have deleted it, so its handle needs no second look-up. Most objects have
    // one offer, the owner, and take no loop.
    int i = 0;
    if (list->count > 0 && list->actions[0] == answer) {
      consider(listOwner);
      i = 1;
    }
    for (; i < list->count; ++i) consider(static_cast<ZAction*>(GetEventFromRef(list->actions[std::size_t(i)])));
  }
  return best;
}

ZAction* ZVelmor3::FindBestOfferedAction() { return BestOffer(*this, IsChoosable); }

ZAction* ZVelmor3::FindOfferedPickup() {
  // The HUD's pickup menu lists the clothes that can be taken beside the items; without a HUD
  // the key takes the best of both.
  return BestOffer(*this, [this](ZAction& offer) {
    return (offer.m_eType == AT_PICKUP || offer.m_eType == AT_CLOTHES) && (offer.m_Flags & kOfferDisabledBits) == 0 &&
           CanUseGeomAction(&offer);
  });
}

bool ZVelmor3::TakeOfferedPickup() {
  ZAction* offer = FindOfferedPickup();
  return offer && UseGeomAction(offer);
}

ZAction* ZVelmor3::GetCachedBestAction() {
  if (m_nBestActionFrame != m_nFrameUpdates) {
    m_nBestActionFrame = m_nFrameUpdates;
    // The choice never ranks pick-ups, so rounds lying in reach for a weapon he carries are
    // noted on the same walk and taken here, before the choice: he walks over them and they
    // join his weapon's. Other pick-ups wait for the pickup key.
    ZAction* ammunition = nullptr;
    ZAction* best = BestOffer(*this, [this, &ammunition](ZAction& offer) {
      if (!ammunition && IsAmmunitionForHisWeapon(*this, offer)) ammunition = &offer;
      return IsChoosable(offer);
    });
    m_rBestAction = best ? best->GetRef() : 0;
    if (ammunition) TakeGroundAmmunition(ammunition);
    best = m_rBestAction ? GetActionFromRef(m_rBestAction) : nullptr;
    if (!best) m_rBestAction = 0;
    BeginChoose(best);
  }
  return m_rBestAction ? GetActionFromRef(m_rBestAction) : nullptr;
}

void ZVelmor3::JoinActionEvaluation() {
  if (m_bActionEvaluator) return;
  // The objects' actions make the controller as they start, which may be after his own start.
  ZActionController* controller = GetActionController(false);
  if (!controller) return;
  controller->AddEvaluator(GetRefFromGeom(this));
  m_bActionEvaluator = true;
}

void ZVelmor3::UpdateOfferedAction() {
  JoinActionEvaluation();
  if ((GetStateFlags() & kStateDown) || (m_pBaseGeom->GetFlags() & kGeomHidden) || IsTalking()) return;
  ZAction* offer = GetCachedBestAction();
  if (CurrentHudWithMenus()) return;  // the HUD's action menu uses the offer
  const std::int32_t type = GetChosenActionType();
  if (type == 0 || !IsUseRequested()) return;
  // A closet or a peek hole locks the controls for its view but keeps the input control active,
  // so that the use key lets him out again: leaving is the one thing done while locked.
  const bool leavesView = type == actiontype::kExitCloset || type == actiontype::kExitKeyhole;
  if (!AreControlsEnabled() && !leavesView) return;
  if (PerformAction()) return;
  offer = m_rBestAction ? GetActionFromRef(m_rBestAction) : nullptr;
  if (offer && offer->GetText() && *offer->GetText()) UseGeomAction(offer->GetRef());
}

}  // namespace vq
