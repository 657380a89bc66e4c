// ZSTDOBJ, the standard visible object: a geom whose record carries a render prim. It adds no
// data; it takes its bounds from the prim, answers segment tests against the prim's collision
// mesh and sphere tests against the prim, and keeps the control-word rule that bit 0 goes
// when bits 1 to 3 are all clear. A record without geom counts as a ZSTDOBJ in class tests.
#pragma once

#include "engine/geomsbase/geoms/ZGEOM.h"

namespace vq {

struct ZLineTest;

class ZSTDOBJ : public ZGEOM {
  VQ_GEOM_CLASS(ZSTDOBJ)

 public:
  // The record's bounds from its render prim, recomputed.
  void UpdateBounds() override;
  int GetRenderNodeType() const override { return 0; }
  // ZGEOM's operation, then bit 0 cleared when bits 1 to 3 are all clear.
  void SetControlBit3(bool on) override;
  // ZGEOM's operation on bit 2, then the bit-0 rule.
  void SetControlBit2(bool on) override;
  // A derived class marks bit 5 before it is read.
  bool GetControlBit5() const override;
  // A record owned by a dynamic ancestor needs its light list updated; one a saved state was
  // loaded into keeps the mark the state gave it.
  void OnInitStage0() override;
  bool IntersectsSphere(const ZVec3& center, float radius) override;

  // The segment test.start .. test.start + test.segment against the record's collision mesh
  // (the collision world's record test with the test's flag byte and every mask bit). On a
  // hit the test takes the geom's reference, the fraction, the point and two detail words
  // (the second the record's prim) and true is returned; else the test is left unchanged.
  virtual bool LineTest(ZLineTest& test);
};

}  // namespace vq
