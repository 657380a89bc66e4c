// vqtool script catalogue: the script message catalogue, one "ID NAME SIZE" line per message
// in id order.
#include <cstdio>
#include <cstring>

#include "engine/zstdlib/zscriptc/ZScriptCatalogue.h"
#include "tools/vqtool/VqTool.h"

namespace {

int ScriptMain(int argc, char** argv) {
  if (argc != 1 || std::strcmp(argv[0], "catalogue") != 0) {
    std::fprintf(stderr, "usage: vqtool script catalogue\n");
    return 2;
  }
  for (int id = vq::kFirstCatalogueMessageId; id <= vq::kLastCatalogueMessageId; ++id)
    std::printf("%d %s %d\n", id, vq::GetCatalogueMessageName(static_cast<std::uint32_t>(id)),
                vq::GetCatalogueMessageSize(static_cast<std::uint32_t>(id)));
  return 0;
}

vq::tool::Command s_script("script", "catalogue", &ScriptMain);

}  // namespace
