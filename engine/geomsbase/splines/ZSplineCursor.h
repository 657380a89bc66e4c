// A position on an editor spline, kept by whoever walks the spline (ZEditorSpline::Advance
// moves it by arc length). It holds its own copy of the current segment, so its position stays
// valid while the spline is rebuilt or gone.
#pragma once

#include <cstdint>

#include "engine/geomsbase/shape/ParametricCurve.h"

namespace vq {

class ISerializerStream;

struct ZSplineCursor {
  // "t", "fDone", "fLen" as float fields, "iCurve" as a 32-bit field, then the curve's own
  // fields; reads and writes alike.
  void Serialize(ISerializerStream* stream);

  float t = 0.0f;           // curve parameter on the current segment, 0 to 1
  float fDone = 0.0f;       // running length fraction of the current segment
  float fLen = 0.0f;        // running arc length along the current segment
  std::int32_t iCurve = 0;  // the current segment; outside the segments once an end is reached
  ParametricCurve m_Curve;  // the current segment
};

}  // namespace vq
