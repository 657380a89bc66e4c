// The demo scene's description turned into the files of its package, as the demo tests load
// it, after `edit` (when given) has changed the description's text; a description that does
// not parse or write fails the calling test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/scene/VqSceneDescription.h"

namespace vq::test {

inline ZScenePackageFiles DemoScenePackageFiles(const std::function<void(std::string&)>& edit = {}) {
  ZSceneDesc desc;
  std::string error;
  const std::string path = SourceDir() + "/demo/scenes/demo.scene";
  std::string text = ReadFileText(path);
  if (edit) edit(text);
  EXPECT_TRUE(tool::ParseSceneDescription(text, path, desc, error)) << error;
  ZScenePackageFiles files;
  EXPECT_TRUE(WriteScenePackageFiles("Demo", desc, files, error)) << error;
  return files;
}

}  // namespace vq::test
