/*
 * Turns scene values into message ids and geom references and reads the scene's clock. AsMessage
 * sends text through MessageId and so through the scene's registry; MessageId and Now both give 0
 * while there are no scene services.
 */
#include "engine/eventsbase/services/ZEventValues.h"

#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq::eventvalues {

std::uint16_t MessageId(const char* name) {
  ZSceneServices* services = FindSceneServices();
  if (!services || !name || !*name) return 0;
  return services->RegisterMessageName(name);
}

bool AsMessage(const ZPackedItem& value, std::uint16_t& out) {
  if (value.kind == ZPackedItem::kString) {
    out = MessageId(value.text.c_str());
    return true;
  }
  // A number outside 0 to 65535 is refused, not cut to 16 bits: 65536 would otherwise become
  // message 0.
  if (value.kind == ZPackedItem::kInt && value.integer >= 0 && value.integer <= 0xFFFF) {
    out = std::uint16_t(value.integer);
    return true;
  }
  return false;
}

bool AsGeomRef(const std::vector<ZPackedItem>& elements, ZGEOMREF& out, const char* owner) {
  if (elements.size() > 1) return false;
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, owner)) return false;
  out = refs.empty() ? 0 : refs[0];
  return true;
}

EngineTicks Now() {
  ZSceneServices* services = FindSceneServices();
  return services ? services->GetGameTime() : 0;
}

}  // namespace vq::eventvalues
