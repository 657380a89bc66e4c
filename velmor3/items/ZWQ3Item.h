// The game's ordinary items and their templates, as far as the level scripts reach them: a
// template knows its item type (from its own name, through the game data) and the most uses an
// item of it has; an item keeps its own type, its additive flags (bit 0 poisoned, 1 sedative,
// 3 aphrodisiac), its use count, its pickup-lock byte and its model, the child linked object
// "Ground*" found when the item is set up.
//
// Items of a game template are game items (GetTemplateKind); the registry builds both from
// scene data, and the scene database owns them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplate.h"

namespace vq {

class ISerializerStream;
class ZLNKOBJ;
struct ZPackedItem;

// The upper-body animations a holder plays while carrying an item of a template: two names from
// the item data (scene values "m_sCarryAnim1", "m_sCarryAnim2") and, once a holder resolved
// them, the indices of the holder's carry table they name (-1: none). A template is resolved
// only when both names are given.
struct ZWQ3CarryAnims {
  static constexpr int kCount = 2;
  std::string names[kCount];
  std::int32_t indices[kCount] = {-1, -1};
  bool HasNames() const { return !names[0].empty() && !names[1].empty(); }
};
// Takes a carry-animation name value; false when the key is neither name (or not a string).
bool TakeCarryAnimName(ISerializerStream& stream, const ZPackedItem& value, ZWQ3CarryAnims& carry);
// The carry animations of a game item or container template; null for any other.
ZWQ3CarryAnims* CarryAnimsOfTemplate(ZItemTemplate* templ);

// Whether an item of `templ` may be reached for and taken where it lies: one of the game
// template's two take flags is set (scene values "m_bTakeFlag1", "m_bTakeFlag2"). False for a
// null template or one of no game class.
bool ItemTemplateCanBeTaken(const ZItemTemplate* templ);
// The item type of a template name (0, no type, when the game data knows none).
std::int32_t ItemTypeOfTemplateName(const char* name);
// The first child of `item` named "Ground*" (the item's model); 0 when it has none.
ZGEOMREF FindItemModel(const ZGROUP& item);
// The model of that ref when it is a linked object; null otherwise.
ZLNKOBJ* ItemModelOf(ZGEOMREF model);

class ZWQ3ItemTemplate : public ZItemTemplate {
  VQ_GEOM_CLASS(ZWQ3ItemTemplate)

 public:
  static constexpr std::int32_t kClassConstant = 0x100428;

  // Takes the item type from the template's name.
  void OnInitStage0() override;
  std::int32_t GetTemplateKind() const override;
  virtual std::int32_t GetItemType() const { return m_lItemType; }
  // The base's values, the two take flags and the two carry-animation names.
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;

  std::int32_t m_lItemType = 0;
  std::uint8_t m_nMaxUseCount = 1;
  bool m_bTakeFlag1 = false;
  bool m_bTakeFlag2 = false;
  ZWQ3CarryAnims m_CarryAnims;
};

class ZWQ3Item : public ZItem {
  VQ_GEOM_CLASS(ZWQ3Item)

 public:
  static constexpr std::int32_t kClassConstant = 0x10042A;
  // Poisoned, sedative added, aphrodisiac added.
  static constexpr std::uint32_t kAdditiveBits = 0x1u | 0x2u | 0x8u;

  // The base stage, then the model is looked for.
  void OnInitStage3() override;
  void FindModel() { m_rModel = FindItemModel(*this); }

  // The own item type when set, else the game template's; 0 without either.
  virtual std::int32_t GetItemType() const;
  virtual void SetItemType(std::int32_t type) { m_lItemType = type; }

  void ClearAdditives() { m_AdditiveFlags &= ~kAdditiveBits; }
  // The blood-stained variant of a close-combat weapon after a kill: a new item of the first
  // item template under the level's "WeaponsGroup" whose name contains the variant's name
  // (without regard to case) and that has its "Ground*" model, made under the scene's root.
  // Null for an item without a used variant (the used ones included) and when the group, the
  // template or its model is missing.
  static ZItem* CreateUsedVariant(ZItem* item);
  // The name of the used variant of an item type; null when it has none.
  static const char* UsedVariantName(std::int32_t itemType);
  // The game template's most uses; 0 without a game template.
  std::uint32_t GetMaxUseCount() const;
  // The use count becomes `count` when 1 <= count <= the most uses, otherwise 0.
  void SetUseCount(std::uint32_t count);

  std::int32_t m_lItemType = 0;
  std::uint32_t m_AdditiveFlags = 0;
  std::uint32_t m_nUseCount = 0;
  std::uint8_t m_bPickupLock = 0;
  ZGEOMREF m_rModel = 0;
};

// Keeps the game's item classes linked into a program (their registry rows register themselves
// during static initialisation) and installs the game's answers to the script natives' item
// questions.
void LinkGameItems();

}  // namespace vq
