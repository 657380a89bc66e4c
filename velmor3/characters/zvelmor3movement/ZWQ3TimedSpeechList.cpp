#include "velmor3/characters/zvelmor3movement/ZWQ3TimedSpeechList.h"

#include <cmath>

#include "common/basic/ZAssert.h"

namespace vq {

bool ZWQ3TimedSpeechList::Add(float phase, std::int32_t sound, std::int32_t variant, ZGEOMREF speaker) {
  if (m_nCount >= kCapacity || std::isnan(phase)) return false;
  // Before every line of a smaller or equal phase: equal phases then come out first added,
  // first said.
  int at = 0;
  while (at < m_nCount && m_aLines[at].phase > phase) ++at;
  for (int i = m_nCount; i > at; --i) m_aLines[i] = m_aLines[i - 1];
  m_aLines[at] = ZWQ3TimedSpeech{phase, sound, variant, speaker};
  ++m_nCount;
  return true;
}

bool ZWQ3TimedSpeechList::TakeReached(float phase, ZWQ3TimedSpeech& line) {
  if (m_nCount == 0 || !(phase >= m_aLines[m_nCount - 1].phase)) return false;
  line = m_aLines[--m_nCount];
  return true;
}

const ZWQ3TimedSpeech& ZWQ3TimedSpeechList::Get(int index) const {
  VQ_ASSERT_MSG(index >= 0 && index < m_nCount, "ZWQ3TimedSpeechList::Get: no such line");
  return m_aLines[index < 0 ? 0 : index >= kCapacity ? kCapacity - 1 : index];
}

}  // namespace vq
