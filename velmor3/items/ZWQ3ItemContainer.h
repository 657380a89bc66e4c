// The game's carried containers (a briefcase and the like) and their templates, as far as the
// level scripts reach them: the template knows its item type (from its own name); the container
// keeps its pickup-lock byte and finds its model, the child linked object "Ground*", when it is
// set up.
#pragma once

#include <cstdint>

#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/geomsextend/items/ZItemTemplateContainer.h"
#include "velmor3/items/ZWQ3Item.h"

namespace vq {

class ZWQ3ItemTemplateContainer : public ZItemTemplateContainer {
  VQ_GEOM_CLASS(ZWQ3ItemTemplateContainer)

 public:
  static constexpr std::int32_t kClassConstant = 0x100431;

  // Takes the item type from the template's name.
  void OnInitStage0() override;
  std::int32_t GetTemplateKind() const override;
  virtual std::int32_t GetItemType() const { return m_lItemType; }
  // The base's values, the two take flags ("m_bTakeFlag1", "m_bTakeFlag2") and the two
  // carry-animation names ("m_sCarryAnim1", "m_sCarryAnim2").
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;

  std::int32_t m_lItemType = 0;
  bool m_bTakeFlag1 = false;
  bool m_bTakeFlag2 = false;
  ZWQ3CarryAnims m_CarryAnims;
};

class ZWQ3ItemContainer : public ZItemContainer {
  VQ_GEOM_CLASS(ZWQ3ItemContainer)

 public:
  static constexpr std::int32_t kClassConstant = 0x100432;

  // The base stage, then the model is looked for.
  void OnInitStage3() override;
  void FindModel();

  // The game container template's item type; 0 with another template.
  virtual std::int32_t GetItemType() const;

  ZGEOMREF m_rModel = 0;
  std::uint8_t m_bPickupLock = 0;
};

}  // namespace vq
