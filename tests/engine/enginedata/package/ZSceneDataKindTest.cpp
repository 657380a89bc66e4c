/*
 * Checks that MakeSceneDataPath replaces a scene path's .gms or .zip ending with the extension of
 * the wanted kind, and gives an empty path for other endings.
 */
#include <gtest/gtest.h>

#include "engine/enginedata/package/ZSceneDataKind.h"

namespace vq {
namespace {

TEST(ZSceneDataKind, PathOfAKindsFileFromTheScenePath) {
  // Only a '.' after the last separator starts an ending: the one in "scenes.v2\\m01" belongs to
  // the folder, so .tex is appended to the whole path.
  struct Case {
    const char* scene;
    ZSceneDataKind kind;
    const char* path;
  } cases[] = {
      {"scenes\\levels\\m01.zip", ZSceneDataKind::kGms, "scenes\\levels\\m01.gms"},
      {"scenes\\levels\\m01.gms", ZSceneDataKind::kZip, "scenes\\levels\\m01.zip"},
      {"scenes\\m01", ZSceneDataKind::kBuf, "scenes\\m01.buf"},        // no '.': ".gms" first
      {"scenes\\m01.ZIP", ZSceneDataKind::kPrp, "scenes\\m01.prp"},    // letter case ignored
      {"scenes.v2\\m01", ZSceneDataKind::kTex, "scenes.v2\\m01.tex"},  // a '.' in a folder only
      {"scenes/m01", ZSceneDataKind::kSup, "scenes/m01.sup"},
      {"C:m01", ZSceneDataKind::kLoc, "C:m01.loc"},
      {"scenes\\m01.txt", ZSceneDataKind::kGms, ""},  // neither .gms nor .zip
      {"scenes\\m01.gmsx", ZSceneDataKind::kGms, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeSceneDataPath(c.scene, c.kind), c.path) << c.scene;
}

}  // namespace
}  // namespace vq
