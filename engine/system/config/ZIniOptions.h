// The engine options read from the variable store after the ini file is parsed. Three layers
// run in order (base, pack, host), each key in its table's order; a "flag" key counts when
// it is present, whatever its value. The system interface copies the result into its fields.
// Integers read as atoi would read them, held at the 32-bit limits; "Resolution" outside
// 1 to kIniMaxResolution and an "AutoExit" the game clock cannot reach are refused.
#pragma once

#include <cstdint>

#include "engine/zstdlib/text/ZString.h"

namespace vq {

class CSharedCom;

struct ZIniOptions {
  // --- base layer ---
  bool debugAnimPack = false;
  float autoExit = 0.0f;  // seconds of game time, 0 = never
  MYSTR configFile = "Velmor.cfg";
  MYSTR defaultScene;
  bool lightingDisabled = false;
  bool configDisabled = false;
  bool displayMemory = false;
  std::int32_t heroControlMode = -1;
  bool gamepadMode = false;  // sets the input system's gamepad bit
  MYSTR localeFile;
  MYSTR masterProject;
  bool bloodEnabled = true;
  MYSTR projectPath;   // normalised, '\' separators and a trailing '\'
  MYSTR projectFile;
  std::int32_t viewerMode = 0;
  bool enableAudioInViewer = false;
  bool rawProjectPath = false;
  MYSTR scenesPath = "SCENES";
  bool scriptDebugPrint = false;
  bool scriptEnableSanityCheck = false;
  MYSTR texturePath;
  std::int32_t textureResolution = 0;
  std::int32_t textureResolution2 = 0;
  MYSTR levelListFile;

  // --- pack layer ---
  bool packingEnabled = false;
  bool simpleRepack = false;
  bool alwaysPackPathFinder = false;
  MYSTR loadFilter;
  MYSTR packFile;
  MYSTR packFolder;

  // --- host layer ---
  MYSTR autoDumpName = "pic0001.tga";
  std::int32_t colorDepth = 0;
  MYSTR directPlayDll;
  bool framePacing = true;  // the main loop sleeps out each frame unless presentation paces it
  bool optionsDisabled = false;
  bool stitchingEnabled = true;
  bool texturesEnabled = true;
  MYSTR drawDll;
  bool enableScriptRTC = false;
  MYSTR errorLog;  // empty: "error.log" beside the executable
  bool captureMouse = true;
  MYSTR localeDll;
  bool pathfinderInfo = false;
  std::int32_t width = 640;
  std::int32_t height = 480;
  bool scriptDebug = false;
  MYSTR scriptDll;
  MYSTR scriptIfDll;
  std::int32_t shadowDetail = 2;
  std::int32_t startUpperX = -1;
  std::int32_t startUpperY = -1;
  MYSTR soundDll;
  MYSTR textureExtension = "_pc";
  bool useGameController = false;
  bool windowCursor = false;
  bool useDirectInputKeyboard = false;
  bool useTryCatchMainLoop = false;
  bool fullScreen = true;
  MYSTR playFile;
  MYSTR recordFile;
  bool saveRecordRuntime = false;
};

// The largest width or height "Resolution" accepts.
constexpr std::int32_t kIniMaxResolution = 16384;

// What the layers need from outside the store.
struct ZIniEnvironment {
  const char* documentsPath = "";  // the user's documents folder
  const char* gameTitle = "";
};

void ReadIniBaseLayer(CSharedCom& variables, ZIniOptions& options, const ZIniEnvironment& env);
void ReadIniPackLayer(CSharedCom& variables, ZIniOptions& options);
void ReadIniHostLayer(CSharedCom& variables, ZIniOptions& options);
// All three in order.
void ReadIniVariables(CSharedCom& variables, ZIniOptions& options, const ZIniEnvironment& env);

// '/' becomes '\' and a '\' is appended unless the path is empty or ends with one.
MYSTR NormaliseIniPath(const char* path);

}  // namespace vq
