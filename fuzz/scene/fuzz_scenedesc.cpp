// The scene description of `vqtool scene build`: any text parsed; a description that parses
// is written into package files. A refused one must say FILE:LINE: what is wrong.
#include <cstdlib>
#include <string>

#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "fuzz/support/VqFuzz.h"
#include "tools/vqtool/scene/VqSceneDescription.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  if (!FinaliseSceneClassRegistries()) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ZSceneDesc scene;
  std::string error;
  if (!tool::ParseSceneDescription(text, "f.scene", scene, error)) {
    // "f.scene:LINE: ..." with LINE a line of the text.
    const char* p = error.c_str();
    if (error.rfind("f.scene:", 0) != 0) std::abort();
    char* end = nullptr;
    const long line = std::strtol(p + 8, &end, 10);
    long lines = 1;
    for (char ch : text) lines += ch == '\n';
    if (end == p + 8 || *end != ':' || line < 1 || line > lines) std::abort();
    return 0;
  }
  fuzz::NoteLoaded();
  ZScenePackageFiles files;
  WriteScenePackageFiles("f", scene, files, error);
  return 0;
}
