// The demo scene's description turned into the files of its package, as the demo tests load
// it; a description that does not parse or write fails the calling test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/VqSceneDescription.h"

namespace vq::test {

inline ZScenePackageFiles DemoScenePackageFiles() {
  ZSceneDesc desc;
  std::string error;
  const std::string path = SourceDir() + "/demo/scenes/demo.scene";
  EXPECT_TRUE(tool::ParseSceneDescription(ReadFileText(path), path, desc, error)) << error;
  ZScenePackageFiles files;
  EXPECT_TRUE(WriteScenePackageFiles("Demo", desc, files, error)) << error;
  return files;
}

}  // namespace vq::test
