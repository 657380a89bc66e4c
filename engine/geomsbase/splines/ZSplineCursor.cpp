/*
 * Streams a spline cursor through one code path for reading and writing, so both directions share
 * the same field order: three floats, the segment index, then the curve.
 */
#include "engine/geomsbase/splines/ZSplineCursor.h"

#include <utility>

#include "engine/serializerlib/ISerializerStream.h"

namespace vq {

void ZSplineCursor::Serialize(ISerializerStream* stream) {
  static ZSerializerKey s_t("t");
  static ZSerializerKey s_done("fDone");
  static ZSerializerKey s_len("fLen");
  static ZSerializerKey s_curve("iCurve");
  // The pairs hold pointers to the members, so a read lands in the cursor itself.
  for (auto [key, value] : {std::pair{&s_t, &t}, std::pair{&s_done, &fDone}, std::pair{&s_len, &fLen}}) {
    stream->BeginField(key->Id(stream), kFieldFloat);
    stream->SerializeFloat(*value);
    stream->EndField(kFieldFloat);
  }
  // A 32-bit unsigned field: a cursor past the start holds -1, which comes back as -1.
  std::uint32_t curve = std::uint32_t(iCurve);
  stream->BeginField(s_curve.Id(stream), kFieldUInt);
  stream->SerializeUInt(curve);
  stream->EndField(kFieldUInt);
  // An index of -1 travels as 4294967295, and this cast turns it back.
  iCurve = std::int32_t(curve);
  m_Curve.Serialize(stream);
}

}  // namespace vq
