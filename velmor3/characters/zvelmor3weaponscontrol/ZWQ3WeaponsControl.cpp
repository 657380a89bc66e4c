// The player's weapons control, as a stand-in (see the header).
#include "velmor3/characters/zvelmor3weaponscontrol/ZWQ3WeaponsControl.h"

namespace vq {

void ZWQ3WeaponsControl::Load(ISerializerStream*) {}
void ZWQ3WeaponsControl::Save(ISerializerStream*) {}

}  // namespace vq
