// The character with hands: item handling. Creating the item actions, choosing, taking,
// dropping and putting down items, reloading, chambering and refilling weapons, and the
// character's message handling.
#include "engine/geomsextend/hands/ZLNKWHANDS.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemWeapon.h"

namespace vq {

ZLnkAction* ZLNKWHANDS::CreateAction(std::int32_t) { return nullptr; }

bool ZLNKWHANDS::DoItemAction(std::int32_t actionType, ZGEOMREF) {
  VQ_ASSERT_MSG(actionType >= kActPickupLeft && actionType <= kActChamberLeft, "ZLNKWHANDS::DoItemAction: not an item action");
  return false;
}

void ZLNKWHANDS::SelectItem(ZGEOMREF) {}
std::int32_t ZLNKWHANDS::TakeItem(ZItem*) { return 0; }
void ZLNKWHANDS::DropItem(ZItem*) {}
void ZLNKWHANDS::TakeInLeftHand(ZItem* item, bool) { AttachToLeftHand(GetRefFromGeom(item)); }
void ZLNKWHANDS::TakeInRightHand(ZItem* item, bool) { AttachToRightHand(GetRefFromGeom(item)); }
void ZLNKWHANDS::StartReload(ZItemWeapon*) {}
void ZLNKWHANDS::StartChamber(ZItem*) {}
void ZLNKWHANDS::RefillWeapon(ZItemWeapon*) {}
void ZLNKWHANDS::PutDownItem(ZItem* item) { PlaceItemInFront(item, true, 0); }
void ZLNKWHANDS::PlaceItemInFront(ZItem*, bool, std::uint8_t) {}

bool ZLNKWHANDS::HandleItemMessage(std::uint32_t, std::uint32_t) { return false; }

int ZLNKWHANDS::OnMessage(std::uint32_t message, std::uint32_t data) {
  if (HandleItemMessage(message, data)) return 0;
  return ZCTRLIKLNKOBJ::OnMessage(message, data);
}

}  // namespace vq
