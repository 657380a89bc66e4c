// What the projected-mark classes (ZProjectMarks and its kinds) need of the layers above the
// scene graph (their own reference goes out as a level value through the scene services): the
// "BloodTrails" column of the level's material description table, the game data's notice
// that a trail mark went, and the visibility marks characters may notice. The scene database
// installs one object with SetMarksLinks while a scene exists; without one no trail material
// is found and nothing is announced.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

struct ZLineTest;

// Kinds of announced marks.
enum ZMarkAnnounceKind : int {
  kAnnounceBloodPool = 1,
  kAnnounceBloodSplatter = 2,
  kAnnounceBulletMark = 4,
};

class ZMarksLinks {
 public:
  virtual ~ZMarksLinks() = default;
  // The geom reference stored for the material in the "BloodTrails" column, 0 when none.
  virtual ZGEOMREF FindBloodTrailMaterial(std::int32_t /*material*/) { return 0; }
  virtual void OnTrailMarkFreed(int /*slot*/) {}
  // A mark appeared where the segment test hit; characters may notice it for `seconds`.
  virtual void Announce(const ZLineTest& /*hit*/, float /*seconds*/, ZMarkAnnounceKind /*kind*/,
                        float /*value*/) {}
};

// Installs (null removes) the links; returns the previous ones.
ZMarksLinks* SetMarksLinks(ZMarksLinks* links);
// The installed links, or a shared object whose every call does nothing.
ZMarksLinks& GetMarksLinks();

}  // namespace vq
