// Process entry of the game: the process's arguments become one command line for GameMain.
#include "engine/startup/ZEngineStartup.h"

int main(int argc, char** argv) {
  vq::MYSTR arguments = vq::JoinArguments(argc, argv);
  return vq::GameMain(nullptr, 0, arguments.c_str());
}
