#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"

namespace vq {

// --- ZMenuModelSlot

ZMenuModelSlot::ZMenuModelSlot() {
  ZMat3::SetIdentity(m_mSavedMatrix);
  for (int i = 0; i < kTweens; ++i) {
    m_Tweens[i].m_nPower = kTweenPower;
    m_Tweens[i].m_nDuration = i < 2 ? kLongTweenTicks : kShortTweenTicks;
    m_Tweens[i].m_bRealTime = 1;
  }
}

bool ZMenuModelSlot::AttachModel(ZGEOM* /*model*/) { return false; }
void ZMenuModelSlot::RotateModel(float /*degrees*/) {}
void ZMenuModelSlot::SetViewport(float /*x*/, float /*y*/, float /*width*/, float /*height*/) {}
void ZMenuModelSlot::DetachModel(ZGROUP* /*group*/) {}
void ZMenuModelSlot::SetInUse(bool inUse) { m_bInUse = inUse; }
void ZMenuModelSlot::SetVisible(bool /*visible*/) {}
ZGEOM* ZMenuModelSlot::GetModel() const { return nullptr; }

// --- ZMenuViewBuilder

ZMenuViewBuilder::ZMenuViewBuilder() = default;
ZMenuViewBuilder::~ZMenuViewBuilder() = default;

bool ZMenuViewBuilder::FindTemplates(ZGROUP* templates, ZGROUP* /*fonts*/) {
  m_pTemplates = templates;
  return false;
}

ZWINGROUP* ZMenuViewBuilder::GetPool(Pool pool) const { return pool >= 0 && pool < kPoolCount ? m_Pools[pool] : nullptr; }
ZFONT* ZMenuViewBuilder::GetFont(std::int32_t index) const {
  return index >= 0 && index < kFontCount ? m_Fonts[index] : nullptr;
}
std::uint16_t ZMenuViewBuilder::GetLineTemplateValue() const { return 0; }

ZWINGROUP* ZMenuViewBuilder::CreateGroupView(ZWINGROUP* /*parent*/) { return nullptr; }
void ZMenuViewBuilder::ReleaseGroupView(ZWINGROUP* /*group*/) {}
ZLINEOBJ* ZMenuViewBuilder::CreateLineView(ZWINGROUP* /*parent*/, float /*x*/, float /*y*/,
                                           const ZColorSet* /*colorSet*/, std::int32_t /*colorType*/,
                                           std::int32_t /*font*/, bool /*noAnimateAlpha*/) {
  return nullptr;
}
void ZMenuViewBuilder::ReleaseTextView(ZLINEOBJ* /*line*/) {}
ZWINGROUP* ZMenuViewBuilder::CreateTextView(float /*x*/, float /*y*/, const ZColorSet* /*colorSet*/,
                                            ZWINGROUP* /*parent*/, std::int32_t /*colorTypes*/,
                                            std::int32_t /*font*/, bool /*shadow*/, std::int32_t /*alignment*/) {
  return nullptr;
}
ZBUTTON* ZMenuViewBuilder::CreateButtonView(float /*x*/, float /*y*/, const ZColorSet* /*colorSet*/,
                                            ZWINGROUP* /*parent*/, std::int32_t /*elementId*/,
                                            std::int32_t /*subIndex*/, std::int32_t /*alignment*/,
                                            const ZButtonGraphic* /*graphic*/, std::int32_t /*viewFlags*/,
                                            std::int32_t /*font*/, bool /*withText*/, bool /*shadow*/) {
  return nullptr;
}
void ZMenuViewBuilder::ReleaseButtonView(ZBUTTON* /*button*/) {}
ZSlider* ZMenuViewBuilder::CreateSliderView(float /*x*/, float /*y*/, const ZColorSet* /*colorSet*/,
                                            ZWINGROUP* /*parent*/, std::int32_t /*elementId*/,
                                            std::int32_t /*alignment*/, const ZButtonGraphic* /*graphic*/,
                                            std::int32_t /*font*/, bool /*shadow*/, std::int32_t /*min*/,
                                            std::int32_t /*max*/, std::int32_t /*steps*/, std::int32_t /*value*/,
                                            float /*size*/, float /*offset*/, const char* /*text*/) {
  return nullptr;
}
void ZMenuViewBuilder::ReleaseSliderView(ZSlider* /*slider*/) {}
ZWINGROUP* ZMenuViewBuilder::CreateGraphicView(float /*x*/, float /*y*/, const ZColorSet* /*colorSet*/,
                                               ZWINGROUP* /*parent*/, const char* /*name*/, std::int32_t /*layer*/) {
  return nullptr;
}
void ZMenuViewBuilder::ReleaseGraphicView(ZWINGROUP* /*graphic*/) {}
ZFRAME* ZMenuViewBuilder::CreateFrameView(float /*x*/, float /*y*/, ZWINGROUP* /*parent*/, float /*width*/,
                                          float /*height*/, const char* /*name*/) {
  return nullptr;
}
void ZMenuViewBuilder::ReleaseFrameView(ZFRAME* /*frame*/) {}
int ZMenuViewBuilder::ApplyButtonGraphic(ZWINGROUP* /*group*/, const ZButtonGraphic* /*graphic*/,
                                         const ZColorSet* /*colorSet*/, float /*offsetX*/, float /*offsetY*/,
                                         std::int32_t /*alignment*/, ZWINOBJ** checked, ZWINOBJ** unchecked) {
  if (checked) *checked = nullptr;
  if (unchecked) *unchecked = nullptr;
  return 0;
}
void ZMenuViewBuilder::ReleaseButtonGraphic(ZWINGROUP* /*group*/) {}

int ZMenuViewBuilder::SetUpModelSlots(std::int32_t /*firstViewId*/, ZGROUP* /*scope*/) { return 0; }
ZMenuModelSlot* ZMenuViewBuilder::TakeModelSlot() { return nullptr; }
ZMenuModelSlot* ZMenuViewBuilder::GetModelSlot(int index) {
  return index >= 0 && index < kModelSlots ? &m_Slots[index] : nullptr;
}

void ZMenuViewBuilder::ApplyColorByType(ZWINOBJ* /*object*/, const ZColorSet* /*colorSet*/,
                                        std::int32_t /*colorType*/) {}
void ZMenuViewBuilder::ApplyLineAlignment(ZWINOBJ* /*object*/, std::int32_t /*alignment*/) {}

ZGEOM* ZMenuViewBuilder::Lend(Pool /*pool*/, ZWINGROUP* /*parent*/, const char* /*name*/, bool /*wildcard*/) {
  return nullptr;
}
bool ZMenuViewBuilder::Return(ZGEOM* /*object*/) { return false; }
void ZMenuViewBuilder::ReturnLentChildren(ZGROUP* /*group*/, const char* /*what*/) {}
void ZMenuViewBuilder::ClearPools() {}

}  // namespace vq
