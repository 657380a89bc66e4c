/*
 * Reads, steps, saves and restores one integer setting. ReadAttributes settles where the value
 * lives, and from then on GetValue and SetValue choose between store and local field by asking
 * HasStoreKey. OpenViews must run before the bounds or the saved value are relied on, since it
 * refreshes both; Revert later writes that saved value back. StepUp and StepDown only compute a
 * value, so the caller has to pass the result to SetValue.
 */
#include "engine/zwindows/xmlinterface/elements/ZOption.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/zwindows/xmlinterface/system/IOptionsInterface.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"

namespace vq {

void ZOption::LogOption(const char* format, ...) const {
  char message[kLogLineMax];
  va_list args;
  va_start(args, format);
  // A message too long for the buffer is cut and still ends in a null character.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  // While a menu file is read its scope names the file (and the element or child being read).
  const std::string where = ZXMLAttrScope::Describe();
  Log("Menu: %s%selement \"%s\": %s", where.c_str(), where.empty() ? "" : ": ", m_Name, message);
}

void ZOption::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  IGUIElement::ReadAttributes(attributes, registry);
  ReadXMLAttrInt(m_nLowerBound, attributes, "LowerBound");
  ReadXMLAttrInt(m_nUpperBound, attributes, "UpperBound");
  ReadXMLAttrInt(m_nStep, attributes, "Step");
  ReadXMLAttrString(m_Option, attributes, "Option");
  ReadXMLAttrBool(m_bTakeFocus, attributes, "TakeFocus");
  m_pOptions = registry ? registry->GetOptions() : nullptr;

  if (m_nStep < 1) {
    // A step of 0 never moves the value and divides the slider's positions by zero.
    LogOption("Step %d is below 1; 1 used", int(m_nStep));
    m_nStep = 1;
  }
  KeepBoundsInOrder("the menu file");
  // Clearing the key makes HasStoreKey false, which sends every later read and write to
  // m_nLocalValue.
  if (!m_Option.empty()) {
    if (!m_pOptions) {
      LogOption("there is no options store for the option \"%s\"; the element keeps its value itself", m_Option.c_str());
      m_Option.clear();
    } else if (!m_pOptions->HasKey(m_Option.c_str())) {
      LogOption("the options store has no option \"%s\"; the element keeps its value itself", m_Option.c_str());
      m_Option.clear();
    }
  }
}

void ZOption::KeepBoundsInOrder(const char* what) {
  // Equal bounds are allowed. An upper bound of 2 with a lower bound of 5 becomes 5..5, where
  // every step gives 5.
  if (m_nUpperBound >= m_nLowerBound) return;
  LogOption("UpperBound %d from %s is below LowerBound %d; %d used", int(m_nUpperBound), what, int(m_nLowerBound),
            int(m_nLowerBound));
  m_nUpperBound = m_nLowerBound;
}

void ZOption::OpenViews() {
  if (HasStoreKey()) {
    // The range comes in before GetValue is read below, and is checked again because the store may
    // also give bounds in the wrong order.
    m_pOptions->GetRange(m_Option.c_str(), m_nLowerBound, m_nUpperBound);
    KeepBoundsInOrder("the options store");
  }
  // Re-shown after a covering window closed, the window keeps the value saved when it opened.
  ZXMLGUISystem* system = GetElementSystem();
  if (system && system->IsFreshOpen()) m_nSavedValue = GetValue();
}

ZGUILayout* ZOption::CreateViews(ZGUILayout* out, float /*x*/, float /*y*/, ZMenuViewBuilder* /*builder*/,
                                 ZWINGROUP* /*parent*/) {
  OpenViews();
  *out = ZGUILayout{};
  return out;
}

void ZOption::Revert() {
  // The bracket calls depend on the store alone, so they are made even when the element has no key
  // and SetValue changes only the local value.
  if (m_pOptions) m_pOptions->RevertBracket(0);
  SetValue(m_nSavedValue);
  if (m_pOptions) m_pOptions->RevertBracket(1);
}

std::int32_t ZOption::GetValue() {
  return HasStoreKey() ? m_pOptions->GetValue(m_Option.c_str(), kPlayer) : m_nLocalValue;
}

void ZOption::SetValue(std::int32_t value) {
  if (HasStoreKey()) {
    m_pOptions->SetValue(m_Option.c_str(), value, kPlayer);
  } else {
    m_nLocalValue = value;
  }
}

std::int32_t ZOption::StepUp(std::int32_t value) const {
  if (value < m_nLowerBound || value > m_nUpperBound)
    LogOption("the value %d is outside %d..%d", int(value), int(m_nLowerBound), int(m_nUpperBound));
  // Wide enough that no bound and step overflow.
  const std::int64_t next = std::int64_t(value) + m_nStep;
  // With 0..10 and Step 3, 9 gives 12 and wraps to 0. A result below the range also becomes the
  // lower bound: -5 gives -2, then 0.
  if (next > m_nUpperBound || next < m_nLowerBound) return m_nLowerBound;
  return std::int32_t(next);
}

std::int32_t ZOption::StepDown(std::int32_t value) const {
  if (value < m_nLowerBound || value > m_nUpperBound)
    LogOption("the value %d is outside %d..%d", int(value), int(m_nLowerBound), int(m_nUpperBound));
  const std::int64_t next = std::int64_t(value) - m_nStep;
  // With 0..10 and Step 3, 1 gives -2 and wraps to 10. From an outside value of 20 the result 17
  // becomes 10, while 12 gives 9, which is kept.
  if (next < m_nLowerBound || next > m_nUpperBound) return m_nUpperBound;
  return std::int32_t(next);
}

}  // namespace vq
