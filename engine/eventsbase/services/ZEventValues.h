// Helpers the scene events of this layer share for their scene values and their clocks.
//
// Scene values: a message is named by its text (given the scene's id of that name) or by its
// number; a single geom reference is a "geoms" array of one path below the root (an empty
// array or a path that names no geom is 0).
// Clocks: the event walk hands no frame time to an event, so a per-frame event measures its
// own: the game time since its previous update, or since it started.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedItemReader.h"

namespace vq::eventvalues {

// The scene's id of a message name, 0 for a null or empty name or without a message registry.
std::uint16_t MessageId(const char* name);
// A message id from a text (the name) or an integer; false for another kind.
bool AsMessage(const ZPackedItem& value, std::uint16_t& out);
// The one geom of a "geoms" array (0 when it names none); false when an element is not a
// text or there is more than one.
bool AsGeomRef(const std::vector<ZPackedItem>& elements, ZGEOMREF& out, const char* owner);
// The scene's game time in ticks of 1/1024 s.
EngineTicks Now();

// Seconds of game time between two updates of one event.
class ZFrameClock {
 public:
  // The next Step measures from `now`.
  void Start(EngineTicks now) {
    m_Last = now;
    m_bRunning = true;
  }
  // Seconds since the previous Step or Start (0 for the first Step without a Start).
  float Step(EngineTicks now) {
    const float dt = m_bRunning && now > m_Last ? float(now - m_Last) / 1024.0f : 0.0f;
    m_Last = now;
    m_bRunning = true;
    return dt;
  }

 private:
  EngineTicks m_Last = 0;
  bool m_bRunning = false;
};

}  // namespace vq::eventvalues
