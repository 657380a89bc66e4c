#include "velmor3/characters/zvelmor3/ZVelmor3.h"

#include <cmath>
#include <memory>

#include "common/basic/ZAssert.h"

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/hands/ZCharacterVision.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/geomsextend/player/ZPlayerInput.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/system/input/ZActionHandle.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/wq3actor/ZWQ3ActorScriptHooks.h"
#include "velmor3/background/crowds/ZHFlow.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/items/ZWQ3Item.h"

namespace vq {

namespace geomclass {

ZGeomClassEntry ZVelmor3(::vq::ZVelmor3::kClassConstant,
                         ZGeomClassInfo("ZVelmor3", sizeof(::vq::ZVelmor3), "ZPlayer", ::vq::ZVelmor3::kClassConstant)
                             .WithSceneValues(::vq::ZLNKOBJ::s_SceneValues),
                         &CreateGeomOfClass<::vq::ZVelmor3>);

}  // namespace geomclass

ZGeomClassEntry& ZVelmor3::StaticClassEntry() { return geomclass::ZVelmor3; }

void LinkGameCharacters() {
  LinkCharacterRegistrations();
  ZWQ3Actor::StaticClassEntry();
  InstallGameActorScriptHooks();
  LinkGameItems();
  LinkCrowdClasses();
}

namespace velmor3controls {
ZActionHandle s_PickupItem("PickupItem");
}  // namespace velmor3controls

// The queue is current from the start, so a saved game loaded before the init stages meets
// the same dispatcher that wrote it.
ZVelmor3::ZVelmor3() { GetActionDispatcher(); }

void ZVelmor3::OnInitStage0() {
  ZPlayer::OnInitStage0();
  if (IsLeavingAfterInitStage()) return;
  GetActionDispatcher();
  m_rSelf = GetRefFromGeom(this);
}

ZActionDispatcher* ZVelmor3::GetActionDispatcher() {
  if (!m_pActionQueue) {
    auto queue = std::make_unique<ZLnkActionQueue>(this);
    m_pActionQueue = queue.get();
    InstallDispatcher(std::move(queue));
  }
  m_pDispatcher = m_pActionQueue;
  return m_pActionQueue;
}

void ZVelmor3::StartAction(ZLnkAction* action) {
  VQ_ASSERT_MSG(action != nullptr, "ZVelmor3::StartAction: no action");
  if (action) GetActionDispatcher()->StartAction(action);
}

void ZVelmor3::OnInitStage3() {
  ZPlayer::OnInitStage3();
  // The guards may see him from now on (there are no hiding places to start in yet).
  if (ICharacterVision* vision = FindCharacterVision()) vision->AddCharacter(*this, ICharacterVision::kKindPlayer);
}

void ZVelmor3::OnFrameUpdate() {
  ZPlayer::OnFrameUpdate();
  if (IsInitialised()) UpdateIK();
  if (m_nVisionIndex != 255) {
    if (ICharacterVision* vision = FindCharacterVision()) vision->UpdateCharacter(*this);
  }
}

bool ZVelmor3::IsMoving() const {
  return (GetStateFlags() & (movement::kWalk | movement::kLeft | movement::kRight)) != 0;
}

ZVec3 ZVelmor3::DesiredDirectionOf(std::uint32_t flags, const ZMat3& rotation) {
  const ZVec3& forward = rotation.row0;
  const ZVec3& right = rotation.row2;
  ZVec3 d{0.0f, 0.0f, 0.0f};
  // The move mode's steps: forward is along -row 0, left along +row 2.
  if (flags & movement::kWalkOrRun) {
    if (flags & movement::kBackward)
      ZVec3::AddTo(d, forward);
    else
      ZVec3::SubFrom(d, forward);
  }
  if (flags & movement::kLeft)
    ZVec3::AddTo(d, right);
  else if (flags & movement::kRight)
    ZVec3::SubFrom(d, right);
  d.y = 0.0f;
  const float length = std::sqrt(d.x * d.x + d.z * d.z);
  if (!(length > 1e-6f)) return ZVec3{0.0f, 0.0f, 0.0f};
  return ZVec3{d.x / length, 0.0f, d.z / length};
}

void ZVelmor3::UpdateControls() {
  const bool enabled = AreControlsEnabled();
  const std::uint32_t input = enabled ? ZPlayerInput::ReadMovementFlags() : 0u;
  SetStateFlags(ZPlayerInput::Apply(GetStateFlags(), input));
  ZMat3 rotation;
  ZVec3 position;
  GetViewTransform(rotation, position);
  SetDesiredDirection(DesiredDirectionOf(input, rotation));

  if (enabled && velmor3controls::s_PickupItem.IsActive()) {
    if (ZItem* item = FindItemToPickUp()) SendPickupItemMessage(item);
  }
}

ZItem* ZVelmor3::FindItemToPickUp() const {
  const ZSceneServices* scene = FindSceneServices();
  ZGEOM* rootGeom = scene ? scene->GetRootGeom() : nullptr;
  if (!rootGeom || !rootGeom->IsKindOf<ZGROUP>()) return nullptr;
  const auto* root = static_cast<const ZGROUP*>(rootGeom);

  ZVec3 feet;
  GetWorldPosition(feet);
  ZItem* best = nullptr;
  float bestSquared = kPickupReach * kPickupReach;
  ZBaseGeom* record = root->GetBaseGeom();
  for (root->NextDescendant(record); record; root->NextDescendant(record)) {
    ZGEOM* geom = record->GetGeom();
    if (!geom || !geom->IsKindOf<ZItem>()) continue;
    auto* item = static_cast<ZItem*>(geom);
    if (item->GetHolderRef() != 0 || (record->GetFlags() & (kGeomDisabled | kGeomHidden))) continue;
    ZVec3 at;
    item->GetWorldPosition(at);
    const float dx = at.x - feet.x, dy = at.y - feet.y, dz = at.z - feet.z;
    if (!(std::fabs(dy) < kPickupHeight)) continue;
    const float squared = dx * dx + dz * dz;
    if (squared < bestSquared) {
      bestSquared = squared;
      best = item;
    }
  }
  return best;
}

}  // namespace vq
