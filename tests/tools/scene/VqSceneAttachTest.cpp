// Bone attachments and teleport lists placed in a scene description, through `vqtool scene
// build` and `scene dump`: the values reach the events, the geom is hung (and excluded) on the
// first frame and stays so through a saved game, and a bone name that names no bone is
// refused with a message.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

std::string AttachTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

// The record flags the dump prints for the geom named `name`; 0 when it is not listed.
unsigned FlagsOf(const std::string& dump, const std::string& name) {
  const std::size_t at = dump.find(" " + name + " ");
  if (at == std::string::npos) return 0;
  const std::size_t flags = dump.find("flags=", at);
  unsigned value = 0;
  return flags != std::string::npos && std::sscanf(dump.c_str() + flags, "flags=%x", &value) == 1 ? value : 0;
}

TEST(VqSceneAttach, TheGeomHangsOnTheFirstFrameAndThroughASavedGame) {
  test::TempDir dir;
  const std::string scene = dir.Write("a.scene",
                                      "skeleton Hero standard\n"
                                      "group Yard {\n"
                                      "  geom ZLNKOBJ Body skeleton=Hero {\n"
                                      "    controller AttachGeomToBone {\n"
                                      "      geoms m_rAttachGeom \"Yard/Lamp\"\n"
                                      "      string m_eBone \"RIGHT_HAND\"\n"
                                      "      bool m_bExclude true\n"
                                      "    }\n"
                                      "  }\n"
                                      "  geom ZSTDOBJ Lamp position=0,0,300\n"
                                      "  geom ZLNKOBJ Other skeleton=Hero {\n"
                                      "    controller AttachGeomToBone {\n"
                                      "      geoms m_rAttachGeom \"Yard/Crate\"\n"
                                      "      string m_eBone \"RIGHT_HND\"\n"
                                      "    }\n"
                                      "  }\n"
                                      "  geom ZSTDOBJ Crate\n"
                                      "  geom ZLIST Spots {\n"
                                      "    geoms m_pRefs \"Yard/Lamp\" \"Yard/Crate\"\n"
                                      "    controller TeleportList {\n"
                                      "      geoms m_rTeleportGeom \"Yard/Crate\"\n"
                                      "      int m_iReserved 7\n"
                                      "    }\n"
                                      "  }\n"
                                      "}\n");
  int status = -1;
  const std::string zip = dir.File("A.zip");
  const std::string built = AttachTool("scene build " + scene + " " + zip, &status);
  ASSERT_EQ(status, 0) << built;

  std::string said = AttachTool("scene dump " + zip, &status);
  ASSERT_EQ(status, 0) << said;
  EXPECT_NE(said.find("events=AttachGeomToBone"), std::string::npos) << said;
  EXPECT_NE(said.find("events=TeleportList"), std::string::npos) << said;
  EXPECT_NE(said.find("AttachGeomToBone: \"RIGHT_HND\" names no bone; the event keeps NA"), std::string::npos)
      << said;
  EXPECT_FALSE(FlagsOf(said, "Lamp") & 0x200000u) << "excluded before the first frame\n" << said;

  for (const char* options : {" --frames 3", " --frames 3 --save-load"}) {
    said = AttachTool("scene dump " + zip + options, &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_TRUE(FlagsOf(said, "Lamp") & 0x200000u) << options << "\n" << said;
    EXPECT_FALSE(FlagsOf(said, "Crate") & 0x200000u) << options << "\n" << said;
  }
}

}  // namespace
}  // namespace vq
