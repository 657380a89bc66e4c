// The character framework's answers to the script natives' item questions (ZItemHooks): holders,
// states and templates of ZItem geoms, the contents of ZItemContainer geoms, and the hands of
// ZLNKWHANDS characters. Installed when the first item or character is made (an installed set
// stays: the game installs its own, derived from these).
//
// Item types: a template's item type is its geom name, as the game data resolves types from
// template names.
//
// Where the operations live:
//   ZItemScriptHooks.cpp                  items and containers
//   hands/ZLNKWHANDSScriptHooks.cpp       hands, and DropHandItem
#pragma once

#include "engine/geomsbase/services/ZItemHooks.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZItem;
class ZLNKWHANDS;

class ZItemScriptHooks : public ZItemHooks {
 public:
  bool IsItem(ZGEOM* geom) override;
  bool SetHolder(ZGEOM* holder, ZGEOM* item) override;
  bool SetHolderFull(std::uint32_t holder, ZGEOM* character, ZGEOM* item) override;
  std::uint32_t GetHolder(ZGEOM* item) override;
  // A state that is not one ITEMSTATE bit, or one a weapon does not take (IS_ACTIVATE2,
  // IS_LASTITEM), is logged and ignored: it comes from a level's script.
  void SetState(ZGEOM* item, std::int32_t state) override;
  std::int32_t GetState(ZGEOM* item) override;
  void SetActionEnabled(ZGEOM* item, bool on) override;
  bool SetSeeable(ZGEOM* item, bool on) override;
  std::uint32_t GetTemplate(ZGEOM* item) override;
  std::int32_t FindAttachBoxAnimation(ZGEOM* item, const char* name) override;
  bool IsCigarOrCigarette(ZGEOM* item) override;
  void PutDown(ZGEOM* item, const ZVec3& position) override;

  bool IsContainer(ZGEOM* geom) override;
  void Insert(ZGEOM* container, ZGEOM* item) override;
  void Remove(ZGEOM* container, ZGEOM* item) override;
  int GetContentCount(ZGEOM* container) override;
  bool Contains(ZGEOM* container, ZGEOM* item) override;
  bool HasWeapon(ZGEOM* container, bool real) override;
  std::uint32_t FindByTemplateName(ZGEOM* container, const char* name) override;

  std::uint32_t GetHandItem(ZGEOM* character, bool left) override;
  bool TakeInHand(ZGEOM* character, ZGEOM* item, bool left) override;
  // False when the hand holds nothing or another item. (The debug print such a mistake of a
  // script's would go to prints nothing, so no text is made for it.)
  bool ReleaseHandItem(ZGEOM* character, ZGEOM* item, bool left) override;
  std::uint32_t DropHandItem(ZGEOM* character, bool left, bool impact) override;
  std::uint32_t PlaceHandItem(ZGEOM* character, bool left, const ZVec3& position) override;
};

void InstallItemScriptHooks();

// The geom of a ref when it is a ZItem / a ZLNKWHANDS; null otherwise.
ZItem* RefToZItem(std::uint32_t ref);
ZLNKWHANDS* RefToZLNKWHANDS(std::uint32_t ref);

// "SetVelocity" to a rigid body (a message payload): the body moves in one step as from the
// first rotation and position to the second. A dropped item sends its world rotation twice,
// its world position, and where gravity takes it in one frame.
struct ZDropVelocityRecord {
  ZMat3 rotation;
  ZMat3 rotationCopy;
  ZVec3 position;
  ZVec3 fallen;
};

// Makes an item held in one of the character's hands fall: the hand lets go, the item is held
// by nobody in the character's room where it was, and (unless it belongs to a pool of copies)
// gets a rigid body, when the scene has that routine class, that is sent its material (an
// int32 payload), "SendImpactEvent" (a byte payload 0) when the impact flag is set or the
// template's impact events are off, its starting velocity (ZDropVelocityRecord) and
// "Activate". False when
// either is null or the item is in neither hand (nothing changes then).
bool DropHandItem(ZLNKWHANDS* character, ZItem* item, bool impact);

}  // namespace vq
