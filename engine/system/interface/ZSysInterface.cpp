/*
 * Implements the platform-neutral base of the global engine object: it publishes itself through
 * g_pSys, feeds the math library from its own random state and derives the project's folders from
 * m_ProjectPath. The folder getters build their text anew on each call, so they follow whatever
 * paths the options last stored. Frame timing goes through m_Timer, which reads the clocks of
 * s_hostTimerSource, while the pause state comes from the scene database. The random functions
 * share the one state m_lRandSeed, so each draw changes what later callers get.
 */
#include "engine/system/interface/ZSysInterface.h"

#include <cstdio>
#include <cctype>
#include <cstring>
#include <string>

#include "common/basic/ZAllocationLock.h"
#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/modules/ZEngineDataModule.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/zstdlib/core/ZDllBase.h"
#include "engine/zstdlib/math/ZMath.h"
#include "platform/os/OsPaths.h"
#include "platform/os/OsThread.h"
#include "platform/os/OsTime.h"

namespace vq {

ZSysInterface* g_pSys = nullptr;

int RunEngine(int arg) {
  if (g_pSys) g_pSys->Tick(arg);
  return 0;
}

namespace {

// The host's clocks for the frame timer.
class HostTimerSource final : public ZTimerSource {
 public:
  bool ReadPerformanceCounter(std::int64_t& counter) override { return os::QueryPerformanceCounter(counter); }
  bool ReadPerformanceFrequency(std::int64_t& frequency) override {
    frequency = os::PerformanceFrequency();
    // A frequency of zero counts as a failure, since counter differences cannot be turned into
    // time with it.
    return frequency > 0;
  }
  std::uint64_t ReadCycleCounter() override { return os::ReadCycleCounter(); }
  double ClockMilliseconds() override { return os::MonotonicSeconds() * 1000.0; }
  // A negative count cast to unsigned would become a huge wait (-1 gives 4294967295), so it is
  // raised to 0 first.
  void SleepMilliseconds(int ms) override { os::SleepMs(ms > 0 ? static_cast<unsigned>(ms) : 0u); }
};

HostTimerSource s_hostTimerSource;

// The math library draws its random numbers from this interface's generator, so that a
// recorded run replays them too.
const ZMathRandomSource s_mathRandomSource{
    [](void* self) { return static_cast<ZSysInterface*>(self)->RandomUnit(__FILE__, __LINE__); },
    [](void* self) { return static_cast<ZSysInterface*>(self)->RandomSigned(__FILE__, __LINE__); }, nullptr};

}  // namespace

// The shared random source has no self pointer, so the object keeps its own copy, points self at
// this and installs the address of that copy. It must be a member, because the math library goes
// on using it after the constructor returns.
ZSysInterface::ZSysInterface(void* instance) : m_Timer(&s_hostTimerSource, nullptr) {
  m_hInstance = instance;
  g_pRenderModule = nullptr;
  FinaliseClassRegistries();
  g_pSys = this;
  m_MathRandomSource = s_mathRandomSource;
  m_MathRandomSource.self = this;
  SetMathRandomSource(&m_MathRandomSource);
}

// Removing the math source returns the one that was installed, so a source put there by another
// interface is told apart by its address. The action manager goes first, while g_pSys still points
// here.
ZSysInterface::~ZSysInterface() {
  DeleteActionManager();
  if (g_pSys == this) g_pSys = nullptr;
  const ZMathRandomSource* current = SetMathRandomSource(nullptr);
  if (current != &m_MathRandomSource) SetMathRandomSource(current);  // not ours: keep it
}

void ZSysInterface::SetLoadingBarRect(float left, float top, float width, float height) {
  m_fLoadingBar[0] = left;
  m_fLoadingBar[1] = top;
  m_fLoadingBar[2] = width;
  m_fLoadingBar[3] = height;
}

void ZSysInterface::LockAllocations() {
  m_bAllocationsLocked = true;
  // The vq:: prefix is needed: the plain name would find this member function and call it without
  // end.
  vq::LockAllocations();
}

void ZSysInterface::UnlockAllocations() {
  m_bAllocationsLocked = false;
  vq::UnlockAllocations();
}

void ZSysInterface::DeleteAttachedObjects() {
  while (ZRenderStackEntry* window = m_pRenderTop) {
    // The head moves on before the delete, so m_pRenderTop never points at a dead window, even
    // while that window's destructor runs.
    m_pRenderTop = window->m_pBelow;
    ZDelete(window);
  }
}

void ZSysInterface::SceneDatabaseHook() {
  if (m_pEngineData) m_pEngineData->SceneDatabaseHook();
}

bool ZSysInterface::FreeModule(ZDllBase* module) {
  if (!module) return false;
  ZDelete(module);
  return true;
}

void ZSysInterface::SetEngineDataBase(IEngineDataBase* db) {
  IEngineDataBase* old = m_pEngineData;
  m_pEngineData = db;
  // Storing the same database again must not delete it, hence the comparison.
  if (old && old != db) ZDelete(old);
}

// --- paths -------------------------------------------------------------------------------

MYSTR ZSysInterface::NormalisePath(const char* path) { return NormaliseIniPath(path ? path : ""); }

// Takes the first folder after the last colon: "C:\Game\Sub\" gives "Game", and so does "C:\Game".
// Without a colon, or without a '\' after it, the name is empty, which callers use as the sign
// that there is no project folder to name.
MYSTR ZSysInterface::GetProjectName() {
  const char* path = m_ProjectPath.c_str();
  const char* colon = std::strrchr(path, ':');
  if (!colon) return MYSTR();
  const char* slash = std::strchr(colon, '\\');
  if (!slash) return MYSTR();
  const char* start = slash + 1;
  const char* end = std::strchr(start, '\\');
  std::string name = end ? std::string(start, end) : std::string(start);
  return MYSTR(name.c_str());
}

// The drive is replaced, not kept: "C:\Game\Sub\" gives "P:\Game", with no '\' at the end. Only
// the fallback returns the project path unchanged.
MYSTR ZSysInterface::GetProjectRoot() {
  MYSTR name = GetProjectName();
  if (name.Length() == 0) return m_ProjectPath;
  return "P:\\" + name;
}

MYSTR ZSysInterface::GetGeometryPath() { return m_ProjectPath + MYSTR("Geometry"); }
MYSTR ZSysInterface::GetDataPath() { return m_ProjectPath + MYSTR("Data"); }
MYSTR ZSysInterface::GetScenesPath() { return m_ProjectPath + m_ScenesFolder; }
MYSTR ZSysInterface::GetMastersPath() { return GetGeometryPath() + MYSTR("/Masters"); }
MYSTR ZSysInterface::GetMaterialsPath() { return m_ProjectPath + MYSTR("Materials"); }
MYSTR ZSysInterface::GetAudioPath() { return m_ProjectPath + MYSTR("Audio"); }
MYSTR ZSysInterface::GetSavePath() { return m_ProjectPath + MYSTR("Save"); }

MYSTR ZSysInterface::GetTextureMapsPath() {
  MYSTR base = m_TexturePath.Length() ? m_TexturePath : "P:\\" + GetProjectName();
  return base + MYSTR("\\TextureMaps");
}

MYSTR ZSysInterface::GetLocalePath() {
  const char* locale = nullptr;
  // With Locale set to "English" the result ends in "Locale\English"; the pointer is read only
  // after GetVariable has reported success and filled it.
  if (GetVariable("Locale", &locale)) return m_ProjectPath + MYSTR("Locale\\") + MYSTR(locale);
  return m_ProjectPath + MYSTR("Locale");
}

// True when `path` begins with the folder `folder` followed by a separator (letter case and
// the kind of separator ignored).
static bool StartsWithFolder(const char* path, const char* folder) {
  const std::size_t n = std::strlen(folder);
  // An empty folder matches nothing, and the path must be longer than the folder, so path[n] below
  // is a real character.
  if (n == 0 || std::strlen(path) <= n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char a = path[i] == '/' ? '\\' : path[i];
    const char b = folder[i] == '/' ? '\\' : folder[i];
    if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b))) return false;
  }
  // The separator test keeps "SCENES2\a" from matching the folder "SCENES".
  return path[n] == '\\' || path[n] == '/';
}

// With the project path "C:\Game\" and the folder "SCENES", "a" becomes "C:\Game\SCENES\a" and
// "SCENES\a" becomes "C:\Game\SCENES\a" too. A name with a colon counts as absolute and is
// returned unchanged, as is one that already holds the full scenes path.
MYSTR ZSysInterface::GetScenePath(const char* name) {
  if (!name || !*name) return MYSTR();
  if (std::strchr(name, ':')) return MYSTR(name);
  // A name that already starts with the scenes folder is not joined to it again.
  if (StartsWithFolder(name, GetScenesPath().c_str())) return MYSTR(name);
  if (StartsWithFolder(name, m_ScenesFolder.c_str())) return m_ProjectPath + MYSTR(name);
  return GetScenesPath() + MYSTR("\\") + MYSTR(name);
}

MYSTR ZSysInterface::MakeAbsolutePath(const char* name) {
  if (!name) name = "";
  std::size_t n = std::strlen(name);
  // Drive paths and network paths starting with two backslashes are absolute. The length test
  // comes first so that name[1] is read only within the text; names shorter than two characters
  // are returned as they are.
  bool relative = n > 1 && name[1] != ':' && !(name[0] == '\\' && name[1] == '\\');
  if (relative && m_ProjectPath.Length() > 0) return m_ProjectPath + MYSTR(name);
  return MYSTR(name);
}

MYSTR ZSysInterface::GetUserDocumentsPath() {
  std::string folder = os::UserDocumentsFolder();
  folder += '/';
  return MYSTR(folder.c_str());
}

// --- clocks --------------------------------------------------------------------------------

std::int32_t ZSysInterface::UpdateFrameTime() {
  // Without a scene database the clocks run unpaused.
  bool paused = m_pEngineData && m_pEngineData->IsPaused();
  return m_Timer.UpdateFrameTime(paused);
}

void ZSysInterface::SleepMs(float milliseconds) {
  // Fractions are cut off, so 2.7 sleeps 2 ms and anything below 1 asks for 0.
  os::SleepMs(milliseconds > 0.0f ? static_cast<unsigned>(milliseconds) : 0u);
}

// --- formatting ----------------------------------------------------------------------------

int ZSysInterface::VFormat(char* buffer, std::size_t size, const char* format, va_list args) {
  if (!buffer || size == 0) return -1;
  if (!format) {
    buffer[0] = '\0';
    return -1;
  }
  int n = std::vsnprintf(buffer, size, format, args);
  if (n < 0) {
    buffer[0] = '\0';
    return -1;
  }
  // vsnprintf returns the length the whole text would have needed, so a cut text reports what was
  // really written: 11 characters into a buffer of 8 return 7.
  return static_cast<std::size_t>(n) >= size ? static_cast<int>(size - 1) : n;
}

int ZSysInterface::Format(char* buffer, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = VFormat(buffer, size, format, args);
  va_end(args);
  return n;
}

// --- random numbers ------------------------------------------------------------------------

void ZSysInterface::SetRandomSeed(std::int32_t seed, const char*, int) {
  m_lRandSeed = seed;
  m_bSRandDone = true;
}

// The step is done in unsigned arithmetic, where overflow wraps by definition. Dropping the low 8
// bits skips the least random part of such a generator. From seed 0 the states are 1 and 69070,
// which give 0 and 269.
std::int32_t ZSysInterface::Random15(const char*, int) {
  std::uint32_t state = static_cast<std::uint32_t>(m_lRandSeed) * 69069u + 1u;
  m_lRandSeed = static_cast<std::int32_t>(state);
  return static_cast<std::int32_t>((state >> 8) & 0x7FFF);
}

float ZSysInterface::RandomUnit(const char* file, int line) {
  // The largest draw gives 32767 / 32768, so 1 is never reached; 15 bits fit a float exactly.
  return static_cast<float>(Random15(file, line)) * (1.0f / 32768.0f);
}

float ZSysInterface::RandomSigned(const char* file, int line) {
  // A draw of 0 gives -1, 16384 gives 0 and 32767 gives just under 1.
  return static_cast<float>(Random15(file, line) - 16384) * (1.0f / 16384.0f);
}

std::uint64_t ZSysInterface::GetCycleCount(const char*, int) { return os::ReadCycleCounter(); }

int ZSysInterface::RecordOrPlayValue(void*, int, int, const char*, int) { return 0; }

void ZSysInterface::CreateActionManager() {
  DeleteActionManager();
  m_pActionManager = ZNEW ZActionManager();
}

void ZSysInterface::DeleteActionManager() {
  if (!m_pActionManager) return;
  ZDelete(m_pActionManager);
  // Cleared so that a second call, such as the destructor's after a scene unload, finds nothing to
  // delete.
  m_pActionManager = nullptr;
}

}  // namespace vq
