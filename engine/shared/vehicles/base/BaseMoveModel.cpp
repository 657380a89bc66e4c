#include "engine/shared/vehicles/base/BaseMoveModel.h"

#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

bool BaseMoveModel::Serialize(ISerializerStream& stream) {
  return SerializeKeyedBool(stream, "m_bMoveWithPath", m_bMoveWithPath);
}

}  // namespace vq
