// ZWQ3TimedSpeechList: the lines characters speak at given phases of a two-character
// animation (a kill, a strangling, a push). The action that starts the animation adds the
// lines; the state that plays it takes each line out once the animation's phase reaches it
// and has its speaker say it.
//
// At most kCapacity lines, kept in order of phase, largest first, so the next line due is the
// last one. Lines of equal phase come out in the order they were added. A full list takes no
// more lines.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

struct ZWQ3TimedSpeech {
  float phase = 0.0f;        // the animation phase the line is due at, 0..1
  std::int32_t sound = 0;    // the speaker's speech index
  std::int32_t variant = 0;  // the variant of that speech
  ZGEOMREF speaker = 0;      // the character who says it; 0 none
};

class ZWQ3TimedSpeechList {
 public:
  static constexpr int kCapacity = 5;

  // Adds the line at its place; false, changing nothing, when the list is full or the phase
  // is no number.
  bool Add(float phase, std::int32_t sound, std::int32_t variant, ZGEOMREF speaker);
  // Takes the next line due out into `line` when `phase` has reached it; false otherwise.
  bool TakeReached(float phase, ZWQ3TimedSpeech& line);
  void Clear() { m_nCount = 0; }

  int GetCount() const { return m_nCount; }
  // Line `index`, 0 to GetCount() - 1, largest phase first.
  const ZWQ3TimedSpeech& Get(int index) const;

 private:
  ZWQ3TimedSpeech m_aLines[kCapacity];
  int m_nCount = 0;
};

}  // namespace vq
