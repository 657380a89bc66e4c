/*
 * Holds one unowned pointer to the installed light-list manager; installing another hands back the
 * previous one.
 */
#include "engine/geomsbase/lights/ZLightListLink.h"

namespace vq {

static ZLightListLink* s_pLightListLink = nullptr;

ZLightListLink* SetLightListLink(ZLightListLink* link) {
  ZLightListLink* previous = s_pLightListLink;
  s_pLightListLink = link;
  return previous;
}

ZLightListLink* FindLightListLink() { return s_pLightListLink; }

}  // namespace vq
