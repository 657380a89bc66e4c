// What the player's hands do to the character besides combat, the least of it: a push is
// recorded and logged (his stumble and a limp body's physics are not built yet), and once the
// player took his clothes they are no longer there to take, nor offered. His clothes as the
// level gives them: the disguise he wears and whether it can be taken; once taken, he wears what
// the taker took off.
#include <iterator>
#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "velmor3/background/clothbundle/ZWQ3WqAs.h"
#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/events/ZGeomEventList.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"

namespace vq {

namespace wq3actorpush {

std::string NameOf(ZWQ3Actor& actor) {
  std::string name;
  actor.GetBaseGeom()->GetPathName(name, false);
  return name;
}

}  // namespace wq3actorpush

static constexpr ZSceneValue kZWQ3ActorValueRows[] = {
    {"m_rDisguise", ZSceneValueType::kGeoms},
    {"m_bClothesAvailable", ZSceneValueType::kBool},
};
const ZSceneValues ZWQ3Actor::s_SceneValues{kZWQ3ActorValueRows, std::size(kZWQ3ActorValueRows),
                                            &ZLNKWHANDS::s_SceneValues};

bool ZWQ3Actor::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (sceneprop::Is(stream, value.key, "m_bClothesAvailable")) {
    std::int32_t on = 0;
    if (!sceneprop::AsInt(value, on)) return false;
    m_bClothesAvailable = on != 0;
    return true;
  }
  return ZLNKWHANDS::SetSceneProperty(stream, value);
}

bool ZWQ3Actor::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_rDisguise")) return ZLNKWHANDS::SetSceneArray(stream, key, elements);
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, GetBaseGeom()->GetDisplayName())) return false;
  m_rDisguise = refs.empty() ? 0 : refs.front();
  ZGEOM* outfit = GetGeomFromRef(m_rDisguise);
  if (m_rDisguise && (!outfit || !outfit->IsKindOf<ZWQ3WqAs>())) {
    Log("%s: his disguise is no outfit; he has none", wq3actorpush::NameOf(*this).c_str());
    m_rDisguise = 0;
  }
  return true;
}

void ZWQ3Actor::ReactToPush(const ZVec3& pusher, bool keepFacing) {
  ++m_nPushes;
  m_vPushedFrom = pusher;
  m_bPushKeepFacing = keepFacing;
  Log("%s is pushed from (%.0f, %.0f, %.0f)%s", wq3actorpush::NameOf(*this).c_str(), double(pusher.x),
      double(pusher.y), double(pusher.z), IsAlive() ? "" : " as a limp body");
}

void ZWQ3Actor::UpdateTakeClothesActionAlt() {
  ZGeomEventHeader* header = GetEventList();
  if (!header) return;
  // Collected first: removing an event changes the list being walked.
  std::vector<ZEVENTREF> offers;
  ZGeomEventListIterator it;
  for (header->m_List.Begin(it); ZEVENTREF h = header->m_List.GetEvent(it); header->m_List.Next(it))
    if (ZAction* action = GetActionFromRef(h); action && action->m_eType == AT_CLOTHES) offers.push_back(h);
  for (ZEVENTREF h : offers) {
    ZEventBase* event = GetEventFromRef(h);
    if (!event) continue;
    // Stopped (it leaves the action lists) and deleted now, not at a later walk: the offer
    // must not be taken once the clothes are gone.
    DeleteEvent(event);
    Log("%s no longer offers his clothes", wq3actorpush::NameOf(*this).c_str());
  }
}

bool ZWQ3Actor::WearOutfit(ZGEOM* outfitGeom) {
  const std::string name = wq3actorpush::NameOf(*this);
  auto* outfit = outfitGeom && outfitGeom->IsKindOf<ZWQ3WqAs>() ? static_cast<ZWQ3WqAs*>(outfitGeom) : nullptr;
  ZGEOM* ground = outfit ? outfit->FindGround() : nullptr;
  if (!ground) {
    Log("%s: \"%s\" is no outfit with a \"Ground\"; he keeps what he wears", name.c_str(),
        outfitGeom ? outfitGeom->GetBaseGeom()->GetDisplayName() : "<none>");
    return false;
  }
  m_rDisguise = GetRefFromGeom(outfit);
  const std::uint32_t prim = ground->GetBaseGeom()->m_RenderPrim;
  if (GetBaseGeom()->m_RenderPrim != prim) {
    DestroyRenderEntry();
    GetBaseGeom()->SetRenderPrim(prim);
    CreateRenderEntry();
  }
  Log("%s now wears %s", name.c_str(), outfit->GetBaseGeom()->GetDisplayName());
  return true;
}

void ZWQ3Actor::EndOutfitSwap() {
  m_bClothesAvailable = false;
  m_GameFlags &= ~kOutfitSwapPending;
  Log("%s has given up his clothes", wq3actorpush::NameOf(*this).c_str());
}

}  // namespace vq
