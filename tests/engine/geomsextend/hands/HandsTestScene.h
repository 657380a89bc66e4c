// The hand-carrying character tests' scene: the IK test scene with every message id resolved,
// a character class derived from ZLNKWHANDS that records the item actions it is asked to
// start, the inventory messages it receives and what it is asked to use, and that carries a
// count of rounds for any weapon; and items made from templates of each carry kind and size.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/engine/geomsextend/ik/IKTestScene.h"

namespace vq::test {

constexpr std::int32_t kTestHandsConstant = 0x7E200061;  // base ZLNKWHANDS

class TestHands final : public ZLNKWHANDS {
  VQ_GEOM_CLASS(TestHands)
 public:
  // Recorded; started as the class would only when `startActions` is set.
  bool DoItemAction(std::int32_t type, ZGEOMREF item) override {
    actions.emplace_back(type, item);
    return startActions ? ZLNKWHANDS::DoItemAction(type, item) : true;
  }
  // `running` stands for the current action's id when it is not negative.
  std::int32_t GetCurrentActionId() const override {
    return running >= 0 ? running : ZLNKWHANDS::GetCurrentActionId();
  }
  // `takeCode` stands for the pickup code when it is not negative.
  std::int32_t TakeItem(ZItem* item) override { return takeCode >= 0 ? takeCode : ZLNKWHANDS::TakeItem(item); }
  std::int32_t GetAmmoForWeapon(ZItemWeapon*) override { return carried; }
  void SetAmmoForWeapon(ZItemWeapon*, std::int32_t rounds) override { carried = rounds; }
  void UseItem(ZGEOMREF item) override { used.emplace_back(item, 0); }
  void UseItemOfType(ZGEOMREF first, ZGEOMREF second) override { used.emplace_back(first, second); }
  int OnMessage(std::uint32_t message, std::uint32_t data) override {
    if (message == LeftInventoryMessage()) inventory.push_back("left " + std::to_string(data));
    if (message == RightInventoryMessage()) inventory.push_back("right " + std::to_string(data));
    return ZLNKWHANDS::OnMessage(message, data);
  }

  std::vector<std::pair<std::int32_t, ZGEOMREF>> actions;
  std::vector<std::pair<ZGEOMREF, ZGEOMREF>> used;
  std::vector<std::string> inventory;
  bool startActions = false;
  std::int32_t running = -1;
  std::int32_t takeCode = -1;
  std::int32_t carried = 0;
};

// Gives every declared message id its id from a name registry, as a scene load does.
class HandsMessages final : public IMessageRegistry {
 public:
  HandsMessages() { ZMessageIdList::GetList().ResolveAll(this); }
  ~HandsMessages() override { ZMessageIdList::GetList().ResetAll(); }
  std::int32_t RegisterMessage(const char* name, std::int32_t, std::int32_t, std::int32_t) override {
    return names.Register(name);
  }
  ZMessageNameRegistry names;
};

class HandsTest : public IKTest {
 protected:
  HandsTest();
  ~HandsTest() override;

  // The character "Body" in the group "Hero" at the origin, on the standard skeleton (or
  // `prim`), with its init stages run and its animation ids resolved.
  TestHands* MakeHands(std::uint32_t prim = 0);
  // An item of a fresh template "<name>T" in the root, lying at `position`.
  ZItem* MakeItem(const char* name, ITEMHANDS kind, ITEMSIZE size, const ZVec3& position = {0.0f, 0.0f, 0.0f});
  ZItem* MakeContainer(const char* name);
  // A disabled template of `templateClass` named exactly `name` in the root.
  ZItemTemplate* AddTemplate(std::int32_t templateClass, const char* name);
  // A one-handed item made from such a template.
  ZItem* ItemOfTemplate(std::int32_t templateClass, const char* name);
  // Loads a set "Sets\Hero" holding the named animations (no tracks) as slots 1, 2, ... in
  // order, as the current animation database.
  void LoadSet(const std::vector<std::string>& names);
  // A pistol whose ammunition holds `capacity` rounds a clip, loaded with `loaded`.
  ZItemWeapon* MakeWeapon(const char* name, std::uint32_t capacity, std::uint32_t loaded);

  HandsMessages messages;
};

}  // namespace vq::test
