// What the rest of the game asks of a crowd of background people (the geom the level value
// "rCrowd" names): the lower layers reach a crowd through this interface, which the crowd geom
// implements beside its geom class.
#pragma once

namespace vq {

struct ZLineTest;
struct ZVec3;

class ICrowdTarget {
 public:
  // Everyone in the square of cells around the world point dies, and the crowd around panics.
  virtual void Explode(const ZVec3& worldPosition, float radius) = 0;
  // The people in the square of cells around the world point panic.
  virtual void Panic(const ZVec3& worldPosition, float radius) = 0;
  // The segment test.start .. test.start + test.segment: the person it hits first dies and the
  // record is filled; true on a hit.
  virtual bool LineTest(ZLineTest& test) = 0;

 protected:
  ~ICrowdTarget() = default;
};

}  // namespace vq
