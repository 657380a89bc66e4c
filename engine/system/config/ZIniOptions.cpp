/*
 * Turns the text variables of the ini file into typed option fields. A key that is present
 * overwrites its field, and an absent one leaves the field as it was, so the caller's defaults
 * survive. ReadIniVariables runs the base, pack and host layers in that order over one options
 * object. The order matters: a key read in several layers ends with the last layer's rule, and the
 * load filter depends on a flag set by the base layer.
 */
#include "engine/system/config/ZIniOptions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/zstdlib/containers/CSharedCom.h"

namespace vq {

namespace {
const char* Get(CSharedCom& v, const char* key) { return v.GetString(key); }
bool Has(CSharedCom& v, const char* key) { return v.GetString(key) != nullptr; }

template <class T>
void ReadText(CSharedCom& v, const char* key, T& out) {
  if (const char* s = Get(v, key)) out = s;
}

// The leading integer as atoi reads it (blanks, a sign, digits; 0 without digits), held at
// the 32-bit limits instead of overflowing. `end` receives the first character after it.
std::int32_t ParseInt(const char* s, const char** end = nullptr) {
  while (*s == ' ' || *s == '\t') ++s;
  const bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  std::int64_t value = 0;
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  // Further digits are still consumed once the value reaches 2^31, so that `end` lands behind the
  // whole number. Growth stops there, which keeps the 64-bit product far from overflow.
  for (; *s >= '0' && *s <= '9'; ++s)
    if (value < kLimit) value = value * 10 + (*s - '0');
  if (end) *end = s;
  if (negative)
    return value >= kLimit ? std::numeric_limits<std::int32_t>::min() : static_cast<std::int32_t>(-value);
  return value >= kLimit ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(value);
}

void ReadInt(CSharedCom& v, const char* key, std::int32_t& out) {
  if (const char* s = Get(v, key)) out = ParseInt(s);
}
// Presence alone counts and the value is not looked at: "DisableLight 0" still disables lighting.
// Keys that switch something off, such as "NoBlood", pass false for valueWhenPresent.
void ReadFlag(CSharedCom& v, const char* key, bool& out, bool valueWhenPresent = true) {
  if (Has(v, key)) out = valueWhenPresent;
}
std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

bool IsDigitOrMinus(char c) { return (c >= '0' && c <= '9') || c == '-'; }

// "1024x768": width = |leading number|; height = the number that starts one character after
// the leading run of digits and '-'. A value without that second number, or a size outside
// 1 to kIniMaxResolution, leaves both alone.
void ReadResolution(const char* s, std::int32_t& width, std::int32_t& height) {
  const char* p = s;
  while (IsDigitOrMinus(*p)) ++p;
  // Refuses "x768" (no width), "1024" (no separator) and "1024x" (nothing after it). Any single
  // character serves as separator.
  if (p == s || *p == 0 || p[1] == 0) {
    Log("ini: Resolution \"%.64s\" is not <width>x<height>; kept %dx%d", s, width, height);
    return;
  }
  // Widened to 64 bits first, since the smallest 32-bit integer has no positive counterpart.
  // "-1024x768" gives 1024 wide, but a negative height fails the range test below.
  const std::int64_t w = std::llabs(std::int64_t{ParseInt(s)});
  const std::int64_t h = ParseInt(p + 1);
  if (w < 1 || w > kIniMaxResolution || h < 1 || h > kIniMaxResolution) {
    Log("ini: Resolution \"%.64s\" is not a size from 1 to %d; kept %dx%d", s, kIniMaxResolution, width,
        height);
    return;
  }
  width = static_cast<std::int32_t>(w);
  height = static_cast<std::int32_t>(h);
}

// "x, y": x = leading number; after the digits and '-' and then any ',' or blanks, y.
void ReadStartPos(const char* s, std::int32_t& x, std::int32_t& y) {
  x = ParseInt(s);
  const char* p = s;
  while (IsDigitOrMinus(*p)) ++p;
  while (*p == ',' || *p == ' ' || *p == '\t') ++p;
  // "100, 50" gives 100 and 50; "100" alone leaves p at the terminator and sets y to 0.
  y = ParseInt(p);
}

// Seconds of game time; a value whose ticks do not fit the 32-bit game clock (or that is
// not a number) is refused and auto-exit stays off.
void ReadAutoExit(const char* s, float& seconds) {
  const double value = std::atof(s);
  // 2097152 seconds. The test is made on the double, before the value is narrowed to float.
  constexpr double kLimit = 2147483648.0 / 1024.0;
  if (!std::isfinite(value) || std::fabs(value) >= kLimit) {
    Log("ini: AutoExit \"%.64s\" is not a number of seconds the game clock can reach; ignored", s);
    return;
  }
  seconds = static_cast<float>(value);
}

// "\"text\"" loses both quotes.
MYSTR StripQuotes(const char* s) {
  std::size_t n = std::strlen(s);
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  if (n >= 2 && s[0] == '"' && s[n - 1] == '"') return MYSTR(std::string(s + 1, n - 2).c_str());
  return MYSTR(s);
}

// '%USERPROFILE%' + rest -> documents + title + '\' + rest (after separators). Other names
// between percent signs, and a '%' without its closing one, stay as they are.
MYSTR ExpandConfigFile(const char* value, const ZIniEnvironment& env) {
  if (value[0] != '%' || std::strncmp(value + 1, "USERPROFILE", 11) != 0) return MYSTR(value);
  const char* close = std::strchr(value + 1, '%');
  if (!close) return MYSTR(value);
  const char* rest = close + 1;
  while (*rest == '\\' || *rest == '/') ++rest;
  // With documents "C:\Docs" and title "Game", "%USERPROFILE%\my.cfg" becomes
  // "C:\Docs\Game\my.cfg". The separators after the percent sign were skipped so that they are not
  // doubled.
  std::string out = env.documentsPath ? env.documentsPath : "";
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  out += env.gameTitle ? env.gameTitle : "";
  out += '\\';
  out += rest;
  return MYSTR(out.c_str());
}
}  // namespace

MYSTR NormaliseIniPath(const char* path) {
  std::string s = path ? path : "";
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  // Callers append file or folder names directly, hence the closing separator. An empty path stays
  // empty, as a lone backslash would mean the root.
  if (!s.empty() && s.back() != '\\') s += '\\';
  return MYSTR(s.c_str());
}

void ReadIniBaseLayer(CSharedCom& v, ZIniOptions& o, const ZIniEnvironment& env) {
  ReadFlag(v, "DebugAnimPack", o.debugAnimPack);
  if (const char* s = Get(v, "AutoExit")) ReadAutoExit(s, o.autoExit);
  if (const char* s = Get(v, "ConfigFile")) o.configFile = ExpandConfigFile(s, env);
  if (const char* s = Get(v, "DefaultScene")) o.defaultScene = StripQuotes(s);
  ReadFlag(v, "DisableLight", o.lightingDisabled);
  ReadFlag(v, "DisableConfig", o.configDisabled);
  ReadFlag(v, "DisplayMemory", o.displayMemory);
  ReadInt(v, "HeroControlMode", o.heroControlMode);
  ReadFlag(v, "GamepadMode", o.gamepadMode);
  ReadText(v, "LocaleFile", o.localeFile);
  ReadText(v, "MasterProject", o.masterProject);
  ReadFlag(v, "NoBlood", o.bloodEnabled, false);
  // "D:/Game" becomes "D:\Game\Final\" here. RawProjectPath is read further down, so it replaces
  // this path when both are given, and it adds no "Final" folder.
  if (const char* s = Get(v, "ProjectPath")) {
    o.projectPath = NormaliseIniPath(s);
    o.projectPath.Append("Final\\");
  }
  // Has to follow DefaultScene, because a project file clears the scene. For a quoted name the
  // text between the first two quotes is taken; without a second quote the value is kept as it is.
  if (const char* s = Get(v, "ProjectFile")) {
    o.viewerMode = 2;
    o.defaultScene = "";
    const char* second = s[0] == '"' ? std::strchr(s + 1, '"') : nullptr;
    o.projectFile = second ? MYSTR(std::string(s + 1, second).c_str()) : MYSTR(s);
  }
  // Later viewer keys override earlier ones: "Viewer" at the end sets mode 2 even when this line
  // or "CharacterViewer" chose 3.
  if (Has(v, "AnimCollection") || Has(v, "AnimFile")) o.viewerMode = 3;
  ReadFlag(v, "EnableAudioInViewer", o.enableAudioInViewer);
  if (const char* s = Get(v, "RawProjectPath")) {
    o.projectPath = NormaliseIniPath(s);
    o.rawProjectPath = true;
  }
  ReadText(v, "ScenesPath", o.scenesPath);
  Has(v, "ShowGeomMem");  // looked up, no effect
  ReadFlag(v, "ScriptDebugPrint", o.scriptDebugPrint);
  ReadFlag(v, "ScriptEnableSanityCheck", o.scriptEnableSanityCheck);
  if (const char* s = Get(v, "TexturePath")) o.texturePath = NormaliseIniPath(s);
  // Not clamped here; the host layer reads the key again and limits it, so "7" ends as 3 after a
  // full read.
  if (const char* s = Get(v, "TextureResolution")) o.textureResolution = o.textureResolution2 = ParseInt(s);
  Has(v, "AnimationViewer");  // looked up, no effect
  if (Has(v, "CharacterViewer")) o.viewerMode = 3;
  if (Has(v, "Viewer")) o.viewerMode = 2;
  ReadText(v, "LevelListFile", o.levelListFile);
}

// Naming a pack folder also switches packing on, even without "AlwaysPack".
static void ReadPackFolder(CSharedCom& v, const char* key, ZIniOptions& o) {
  if (const char* s = Get(v, key)) {
    o.packFolder = NormaliseIniPath(s);
    o.packingEnabled = true;
  }
}

static void ReadLoadFilter(CSharedCom& v, ZIniOptions& o) {
  const char* s = Get(v, "LoadFilter");
  if (!s) return;
  // rawProjectPath comes from the base layer, so that layer has to run before either caller of
  // this function.
  if (o.rawProjectPath) {
    Log("ini: LoadFilter cannot be combined with RawProjectPath; the filter is ignored");
    return;
  }
  o.loadFilter = s;
}

void ReadIniPackLayer(CSharedCom& v, ZIniOptions& o) {
  ReadFlag(v, "AlwaysPack", o.packingEnabled);
  if (Has(v, "SimpleRepack")) {
    // Any of these platform keys turns the simple repack off; "PackPC" does not.
    o.simpleRepack = !Has(v, "PackPS2") && !Has(v, "PackXBOX") && !Has(v, "PackPS2NTSC") &&
                     !Has(v, "PackPS2PAL") && !Has(v, "PackXenon");
  }
  ReadFlag(v, "AlwaysPackPathFinder", o.alwaysPackPathFinder);
  ReadLoadFilter(v, o);
  ReadText(v, "PackFile", o.packFile);
  ReadPackFolder(v, "PackPC", o);
  // With several of these keys present the last in the list supplies the folder. Each also clears
  // simpleRepack, whatever it held before.
  for (const char* key : {"PackPS2", "PackPS2PAL", "PackPS2NTSC"}) {
    if (Has(v, key)) {
      ReadPackFolder(v, key, o);
      o.simpleRepack = false;
    }
  }
  ReadPackFolder(v, "PackXBox", o);
  ReadPackFolder(v, "PackXenon", o);
}

void ReadIniHostLayer(CSharedCom& v, ZIniOptions& o) {
  ReadFlag(v, "AlwaysPack", o.packingEnabled);
  ReadText(v, "AutoDumpName", o.autoDumpName);
  ReadInt(v, "ColorDepth", o.colorDepth);
  ReadText(v, "DirectPlayDll", o.directPlayDll);
  ReadFlag(v, "DisableFramePacing", o.framePacing, false);
  ReadFlag(v, "DisableOptions", o.optionsDisabled);
  // "DisableStitch 0" keeps stitching on; the key alone or a non-zero number turns it off. The
  // empty value is tested separately because ParseInt would read it as 0.
  if (const char* s = Get(v, "DisableStitch")) o.stitchingEnabled = s[0] != 0 && ParseInt(s) == 0;
  ReadFlag(v, "DisableTextures", o.texturesEnabled, false);
  ReadText(v, "DrawDll", o.drawDll);
  ReadFlag(v, "EnableScriptRTC", o.enableScriptRTC);
  ReadText(v, "ErrorLog", o.errorLog);
  // Here the key alone reads as 0 and leaves the mouse uncaptured.
  if (const char* s = Get(v, "CaptureMouse")) o.captureMouse = ParseInt(s) != 0;
  ReadLoadFilter(v, o);
  ReadText(v, "LocaleDll", o.localeDll);
  ReadText(v, "PackFile", o.packFile);
  // Goes through the folders again, so the last key present in this order decides: with "PackPC"
  // and "PackXBox" the latter's folder is used.
  for (const char* key : {"PackPC", "PackPS2", "PackPS2PAL", "PackPS2NTSC", "PackXBox", "PackXenon",
                          "PackGameCube"}) {
    ReadPackFolder(v, key, o);
  }
  ReadFlag(v, "PathfinderInfo", o.pathfinderInfo);
  if (const char* s = Get(v, "Resolution")) ReadResolution(s, o.width, o.height);
  ReadFlag(v, "ScriptDebug", o.scriptDebug);
  ReadText(v, "ScriptDll", o.scriptDll);
  ReadText(v, "ScriptIfDll", o.scriptIfDll);
  // "5" becomes 2, and text without a leading number becomes 0.
  if (const char* s = Get(v, "ShadowDetail")) o.shadowDetail = Clamp(ParseInt(s), 0, 2);
  if (const char* s = Get(v, "StartUpperPos")) ReadStartPos(s, o.startUpperX, o.startUpperY);
  ReadText(v, "SoundDll", o.soundDll);
  ReadText(v, "TextureExtension", o.textureExtension);
  if (const char* s = Get(v, "TextureResolution")) {
    o.textureResolution = o.textureResolution2 = Clamp(ParseInt(s), 0, 3);
  }
  ReadFlag(v, "UseGameController", o.useGameController);
  ReadFlag(v, "UseDirectInputMouse", o.windowCursor, false);
  ReadFlag(v, "UseDirectInputKeyboard", o.useDirectInputKeyboard);
  ReadFlag(v, "UseTryCatchMainLoop", o.useTryCatchMainLoop);
  // "Window" alone or with a non-zero number means windowed, and "Window 0" means full screen. The
  // bare key is what RewriteVideoOptions writes for windowed mode.
  if (const char* s = Get(v, "Window")) o.fullScreen = !(s[0] == 0 || ParseInt(s) != 0);
  ReadText(v, "PlayFile", o.playFile);
  ReadText(v, "RecordFile", o.recordFile);
  ReadFlag(v, "SaveRecordRuntime", o.saveRecordRuntime);
}

void ReadIniVariables(CSharedCom& v, ZIniOptions& o, const ZIniEnvironment& env) {
  ReadIniBaseLayer(v, o, env);
  ReadIniPackLayer(v, o);
  ReadIniHostLayer(v, o);
}

}  // namespace vq
