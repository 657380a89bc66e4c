// The installed vision side of the characters (see the header).
#include "engine/geomsextend/hands/ZCharacterVision.h"

namespace vq {

namespace charactervision {
ICharacterVision* s_pVision = nullptr;
}  // namespace charactervision

ICharacterVision* SetCharacterVision(ICharacterVision* vision) {
  ICharacterVision* previous = charactervision::s_pVision;
  charactervision::s_pVision = vision;
  return previous;
}

ICharacterVision* FindCharacterVision() { return charactervision::s_pVision; }

}  // namespace vq
