// vqtool commands register themselves by name:
//   static vq::tool::Command s_zip("zip", "list|cat|create|add ...", &ZipMain);
// Each command gets the arguments after its own name and returns the process exit code.
#pragma once

namespace vq::tool {

using CommandMain = int (*)(int argc, char** argv);

struct Command {
  Command(const char* name, const char* usage, CommandMain main);
  const char* name;
  const char* usage;
  CommandMain main;
  Command* next;
};

// vqtool scene dump (VqToolSceneDump.cpp).
int SceneDumpMain(int argc, char** argv);
// vqtool scene render (VqToolSceneRender.cpp).
int SceneRenderMain(int argc, char** argv);
// vqtool scene listen (VqToolSceneListen.cpp).
int SceneListenMain(int argc, char** argv);
// vqtool prm dump and vqtool mat dump (VqToolPrmDump.cpp, VqToolMatDump.cpp).
int PrmDumpMain(int argc, char** argv);

}  // namespace vq::tool
