/*
 * Keeps one controller type object per number and fills itself through an installer held in a
 * file-wide pointer. The installer has to be set before a manager is made, since only the
 * constructor runs it.
 */
#include "engine/audio/soundengine/ZAudioControllerManager.h"

#include "common/basic/ZLog.h"

namespace vq {

static ZComponentRegistrationOf<ZAudioControllerManager> s_AudioControllerManagerRegistration(
    "ZAudioControllerManager", "");

// The type with no controller: its slot stays empty and records naming it get no updater.
constexpr int kUnusedType = 20;

namespace {
ZAudioControllerManager::TypeInstaller s_typeInstaller = nullptr;
}  // namespace

ZAudioControllerManager::ZAudioControllerManager() {
  if (s_typeInstaller) s_typeInstaller(*this);
}

ZAudioControllerManager::TypeInstaller ZAudioControllerManager::SetTypeInstaller(TypeInstaller installer) {
  TypeInstaller previous = s_typeInstaller;
  s_typeInstaller = installer;
  return previous;
}

ZAudioControllerManager::~ZAudioControllerManager() {
  for (auto& type : m_apTypes) type.reset();
}

// The manager takes ownership; a refused object is destroyed along with the parameter.
bool ZAudioControllerManager::Register(std::unique_ptr<IAudioControllerType> type) {
  if (!type) return false;
  const int number = type->GetType();
  if (number < 1 || number > IAudioControllerType::kMaxType || number == kUnusedType) {
    Log("Audio controllers: type number %d cannot be registered", number);
    return false;
  }
  if (m_apTypes[number]) {
    Log("Audio controllers: type %d is registered twice", number);
    return false;
  }
  m_apTypes[number] = std::move(type);
  return true;
}

IAudioControllerType* ZAudioControllerManager::GetType(int number) const {
  // Number 0 passes this test, but Register never fills slot 0 or slot 20, so both answer null.
  if (number < 0 || number > IAudioControllerType::kMaxType) return nullptr;
  return m_apTypes[number].get();
}

}  // namespace vq
