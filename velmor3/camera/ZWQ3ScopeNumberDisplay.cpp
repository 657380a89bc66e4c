#include "velmor3/camera/ZWQ3ScopeNumberDisplay.h"

#include <cmath>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZWQ3ScopeNumberDisplay(::vq::ZWQ3ScopeNumberDisplay::kClassConstant,
                                       ZGeomClassInfo("ZWQ3ScopeNumberDisplay", sizeof(::vq::ZWQ3ScopeNumberDisplay),
                                                      "ZGROUP", ::vq::ZWQ3ScopeNumberDisplay::kClassConstant),
                                       &CreateGeomOfClass<::vq::ZWQ3ScopeNumberDisplay>);
}  // namespace geomclass

ZGeomClassEntry& ZWQ3ScopeNumberDisplay::StaticClassEntry() { return geomclass::ZWQ3ScopeNumberDisplay; }

namespace wq3numbers {
constexpr const char* kCounterPrefix = "Counter_";
constexpr float kStrip = 0.1f;  // of the texture per digit
}  // namespace wq3numbers

void ZWQ3ScopeNumberDisplay::OnInitStage1() {
  ZGROUP::OnInitStage1();
  for (Digit& digit : m_aDigits) digit = Digit{};
  m_nDigitCount = 0;
  for (ZBaseGeom* child = GetFirstChild(); child; child = child->GetNextSibling()) {
    ZGEOM* geom = child->GetGeom();
    const char* name = geom ? geom->GetName() : nullptr;
    if (!name || !std::strstr(name, wq3numbers::kCounterPrefix)) continue;
    const char* one = std::strchr(name, '1');
    const int index = one ? int(std::strlen(one)) - 1 : -1;
    if (index < 0 || index >= kMaxDigits) {
      Log("ZWQ3ScopeNumberDisplay %s: the counter %s names no digit from 0 to %d; left out", GetName(), name,
          kMaxDigits - 1);
      continue;
    }
    geom->Disable();
    m_aDigits[index].counter = GetRefFromGeom(geom);
    if (index + 1 > m_nDigitCount) m_nDigitCount = index + 1;
  }
}

void ZWQ3ScopeNumberDisplay::SetNumber(float value) {
  if (!std::isfinite(value) || value < 0.0f) value = 0.0f;
  // Beyond nine digits the number has no places left to show.
  if (value > 1e8f) value = 1e8f;
  std::int64_t whole = std::int64_t(value);
  for (int i = 0; i < m_nDigitCount; ++i) {
    if (i == 0) {
      m_aDigits[0].value = std::int32_t(std::int64_t((value - float(whole)) * 10.0f) % 10);
    } else {
      m_aDigits[i].value = std::int32_t(whole % 10);
      whole /= 10;
    }
  }
}

int ZWQ3ScopeNumberDisplay::GetDigit(int index) const {
  if (index < 0 || index >= m_nDigitCount) return -1;
  return m_aDigits[index].value;
}

void ZWQ3ScopeNumberDisplay::GetDigitStrip(int index, float& v0, float& v1) const {
  const int digit = GetDigit(index) < 0 ? 0 : GetDigit(index);
  v0 = float(digit) * wq3numbers::kStrip;
  v1 = float(digit + 1) * wq3numbers::kStrip;
}

}  // namespace vq
