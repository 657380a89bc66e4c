// A benchmark's scene: its description written as a scene package and loaded into a scene
// database, as a level is.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"

namespace vq::bench {

// False, with the reason on stderr, when the package cannot be written or the scene not loaded.
inline bool LoadBenchScene(ZEngineDataBase& db, const ZSceneDesc& desc) {
  ZScenePackageFiles files;
  std::string error;
  if (!WriteScenePackageFiles("bench", desc, files, error) || !db.LoadScene("bench", std::move(files))) {
    std::fprintf(stderr, "%s %s\n", error.c_str(), db.LastLoadError().c_str());
    return false;
  }
  return true;
}

}  // namespace vq::bench
