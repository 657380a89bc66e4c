// Process entry of the game: the process's arguments become one command line for GameMain.
#include "engine/startup/ZEngineStartup.h"
#include "velmor3/camera/ZGameCameraClasses.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/velmor3/ZWQ3GameData.h"
#include "engine/zwindows/ZWindowClasses.h"

int main(int argc, char** argv) {
  vq::LinkGameCharacters();
  vq::LinkGameCamera();
  vq::LinkWindowClasses();
  vq::LinkGameData();
  vq::MYSTR arguments = vq::JoinArguments(argc, argv);
  return vq::GameMain(nullptr, 0, arguments.c_str());
}
