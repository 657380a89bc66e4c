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

// An edit for DemoScenePackageFiles: a second pistol beside the wrench on the wall, where the
// player's run takes the wrench up.
inline void AddPistolBesideTheWrench(std::string& text) {
  const std::string wrench = "  geom ZItem Wrench position=400,66,-760 {\n    geoms m_rTemplate \"WrenchTemplate\"\n  }\n";
  const std::size_t at = text.find(wrench);
  ASSERT_NE(at, std::string::npos) << "the demo has no wrench on the wall";
  text.insert(at + wrench.size(),
              "  geom ZWQ3ItemWeapon Pistol position=380,60,-770 {\n    geoms m_rTemplate \"PistolTemplate\"\n  }\n");
}

}  // namespace vq::test
