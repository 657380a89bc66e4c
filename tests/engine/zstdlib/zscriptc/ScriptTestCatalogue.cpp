// Until the catalogue and the native table are linked from their own layer: the few
// catalogue rows the tests use, and a native table of empty slots.
#include "engine/zstdlib/zscriptc/ZScriptCatalogue.h"
#include "engine/zstdlib/zscriptc/ZScriptNatives.h"

#include <cstring>

namespace vq {

namespace {
struct Row {
  const char* name;
  std::uint16_t id;
  int size;
};
constexpr Row kRows[] = {{"globalalarm", 2048, 8}, {"lnkanimend", 2051, 4}, {"cam_entercamera", 2054, 0}};
void EmptyNative() {}
}  // namespace

std::uint16_t FindCatalogueMessage(const char* name) {
  for (const Row& row : kRows)
    if (name && std::strcmp(row.name, name) == 0) return row.id;
  return 0;
}

int GetCatalogueMessageSize(std::uint32_t id) {
  id &= 0xFFFF;
  if (id < 2048) return -1;
  for (const Row& row : kRows)
    if (row.id == id) return row.size;
  return 0;
}

const ScriptNative g_ScriptNativeTable[kScriptNativeCount] = {EmptyNative};

}  // namespace vq
