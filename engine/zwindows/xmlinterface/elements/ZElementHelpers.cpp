#include "engine/zwindows/xmlinterface/elements/ZElementHelpers.h"

namespace vq {

void GetGroupExtent(ZWINGROUP* /*group*/, ZVec2& size) { size = ZVec2{0.0f, 0.0f}; }
void OpenOrRollBackMenuWindow(ZXMLGUISystem* /*system*/, const char* /*name*/, bool /*push*/, bool /*reset*/) {}
void LinkButtonsVertically(ZCONTROL* /*upper*/, ZCONTROL* /*lower*/) {}
void LinkButtonsHorizontally(ZCONTROL* /*left*/, ZCONTROL* /*right*/) {}
void SetGroupLineSpace(ZWINGROUP* /*group*/, int /*pixels*/) {}
void SetGroupTextWidth(ZWINGROUP* /*group*/, int /*pixels*/) {}
void ApplyColorSetToGroup(ZWINGROUP* /*group*/, const ZColorSet* /*colors*/) {}
void SetGroupColor(ZWINGROUP* /*group*/, const ZColorSet* /*colors*/, int /*index*/) {}
void SetGroupAlpha(ZWINGROUP* /*group*/, std::uint8_t /*alpha*/) {}
void SetGroupAlphaRecursive(ZWINGROUP* /*group*/, std::uint8_t /*alpha*/) {}
void SetGroupAnimateAlpha(ZWINGROUP* /*group*/, bool /*on*/) {}
void SetGroupAnimateAlphaRecursive(ZWINGROUP* /*group*/, bool /*on*/) {}
void SetGroupTextFlag(ZWINGROUP* /*group*/, std::uint8_t /*value*/, std::uint8_t /*mask*/) {}
ZLINEOBJ* GetFirstLineObject(ZWINGROUP* /*group*/) { return nullptr; }
std::uint8_t GetFirstLineObjectByte(ZWINGROUP* /*group*/) { return 0; }
void AddMaxTextWidth(ZWINGROUP* /*group*/, float& /*x*/, float /*extra*/) {}
void SetGroupObjectOption(ZWINGROUP* /*group*/, std::uint8_t /*bits*/, bool /*on*/) {}
void SwapEnabledGeoms(bool /*aFirst*/, ZGEOM* const* /*a*/, int /*countA*/, ZGEOM* const* /*b*/, int /*countB*/) {}

}  // namespace vq
