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

// An edit for DemoScenePackageFiles: the patrol posted at `position` ("X,Y,Z"), turned by
// `rotation` ("X,Y,Z,DEGREES" about that axis; none: as the scene places him), where he stands
// and looks about him, his script (the round he walks) left out.
inline void PostThePatrolAt(std::string& text, const std::string& position, const std::string& rotation = {}) {
  const std::string from = "group Patrol position=150,0,-480";
  const std::size_t group = text.find(from);
  ASSERT_NE(group, std::string::npos) << "the demo has no patrol";
  text.replace(group, from.size(),
               "group Patrol position=" + position + (rotation.empty() ? "" : " rotation=" + rotation));
  const std::string script = "    controller ScriptC {\n      string Class \"demo_patrol\"\n";
  const std::size_t at = text.find(script, group);
  const std::size_t end = at == std::string::npos ? at : text.find("    }\n", at);
  ASSERT_NE(end, std::string::npos) << "the patrol has no script";
  text.erase(at, end + 6 - at);
}

}  // namespace vq::test
