// The run-time prims of a saved state, put back into a scene's installed prim data: the input
// holds the state's fields in their saved order (u32 length, that many bytes, u32 first handle,
// u32 handle count, one u32 offset per handle; little-endian, a short input ends them). A state
// that does not fit the prim data must be refused with nothing changed; one that is taken must
// save back to the same fields, and every restored handle that passes the prim check must
// answer the prim queries from inside its blocks.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "fuzz/support/VqFuzz.h"
#include "fuzz/support/VqFuzzPrims.h"

using namespace vq;

namespace {

std::vector<std::uint8_t>* s_scene = nullptr;

std::uint32_t Take32(const std::uint8_t*& at, const std::uint8_t* end) {
  std::uint8_t b[4] = {};
  for (int i = 0; i < 4 && at < end; ++i) b[i] = *at++;
  return LoadLE32(b);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  s_scene = new std::vector<std::uint8_t>(fuzz::PrimSaveScene());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* at = data;
  const std::uint8_t* end = data + size;
  ZPrimRunTimeState state;
  const std::uint32_t length = Take32(at, end);
  const std::size_t take = std::min<std::size_t>(length, std::size_t(end - at));
  state.bytes.assign(at, at + take);
  at += take;
  state.firstHandle = Take32(at, end);
  const std::uint32_t count = std::min<std::uint32_t>(Take32(at, end), primdata::kHandleTableSize + 1);
  for (std::uint32_t i = 0; i < count && at < end; ++i) state.offsets.push_back(Take32(at, end));

  ZPrimControlWintel prims;
  if (!prims.InstallPrimData(*s_scene, s_scene->size() + fuzz::kPrimSaveSpace)) std::abort();
  const std::size_t bottom = prims.Data().Bottom();
  std::string error;
  if (!prims.Data().RestoreRunTimeState(state, error)) {
    if (prims.Data().Bottom() != bottom) std::abort();
    return 0;
  }
  fuzz::NoteLoaded();
  const ZPrimRunTimeState back = prims.Data().SaveRunTimeState();
  if (back.bytes != state.bytes || back.firstHandle != state.firstHandle || back.offsets != state.offsets) std::abort();
  for (std::uint32_t i = 0; i < state.offsets.size() && i < 32; ++i) {
    const PrimRef h = state.firstHandle + i;
    std::string why;
    if (prims.CheckPrim(h, why)) fuzz::ExercisePrim(prims, h);
  }
  return 0;
}
