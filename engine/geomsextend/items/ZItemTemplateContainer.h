// ZItemTemplateContainer, the template of an item that holds other items (a briefcase): the
// templates it accepts, its capacity (0xFFFFFFFF unlimited, 0 always full) and whether it is
// closed (contents hidden). An open container with "Pos_Place" children holds one item at
// each: its capacity becomes their number at init stage 0.
#pragma once

#include <cstdint>
#include <vector>
#include <memory>

#include "engine/geomsextend/items/ZItemTemplate.h"

namespace vq {

class ZItemTemplateContainer : public ZItemTemplate {
  VQ_GEOM_CLASS(ZItemTemplateContainer)

 public:
  static constexpr std::int32_t kClassConstant = 0x1007D9;
  static constexpr std::uint32_t kUnlimited = 0xFFFFFFFFu;

  ZItemTemplateContainer();
  ~ZItemTemplateContainer() override;

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void OnInitStage0() override;
  // From a container template: the accepted templates are appended.
  void CopyFrom(ZGEOM* other) override;
  // Scene values: the template's and "m_Accepted" (item templates), "m_Capacity" (-1 unlimited, or 0 and up), "m_bClosed"; a value out of range is logged and refused.
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  void DescribeSelf(std::string& out) const override;
  std::int32_t GetTemplateKind() const override;

  // False for a container item; otherwise whether the item's template is accepted.
  virtual bool CanContain(const ZItem* item) const;

  std::unique_ptr<REFTAB> m_pAccepted;  // ZGEOMREFs of item templates
  std::uint32_t m_Capacity = 1;
  bool m_bClosed = false;
};

}  // namespace vq
