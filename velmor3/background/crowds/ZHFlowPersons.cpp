#include "velmor3/background/crowds/ZHFlow.h"

namespace vq {

void ZHFlow::CreatePersons() {}
int ZHFlow::ListSpawnCells(std::vector<std::int32_t>& out, int max) {
  (void)out;
  (void)max;
  return 0;
}
void ZHFlow::PlaceMovingBoxes() {}
void ZHFlow::StepScheduler(float dt) { (void)dt; }

}  // namespace vq
