/*
 * Holds the one installed links object without owning it, and falls back to a shared do-nothing
 * object.
 */
#include "engine/geomsbase/marks/ZMarksLinks.h"

namespace vq {

static ZMarksLinks s_NoLinks;
static ZMarksLinks* s_pMarksLinks = nullptr;

ZMarksLinks* SetMarksLinks(ZMarksLinks* links) {
  ZMarksLinks* previous = s_pMarksLinks;
  s_pMarksLinks = links;
  return previous;
}

ZMarksLinks& GetMarksLinks() { return s_pMarksLinks ? *s_pMarksLinks : s_NoLinks; }

}  // namespace vq
