#include "engine/startup/ZGameDataFactory.h"

#include "common/basic/ZAssert.h"

namespace vq {

namespace {

ZGameDataCreateFn s_create = nullptr;
ZGameDataDestroyFn s_destroy = nullptr;
// The game data this factory made and has not destroyed: a scene that unloads destroys only
// that one, never a game data object its host installed itself (a tool's session).
ZGameData* s_made = nullptr;

ZGameDataFactory s_factory;

// Registers the factory before the entry point.
struct FactoryRegistration {
  FactoryRegistration() { RegisterGameDataFactory(&s_factory); }
} s_registration;

}  // namespace

ZGameDataFactory& GetGameDataFactory() { return s_factory; }

void SetGameDataConstructor(ZGameDataCreateFn create, ZGameDataDestroyFn destroy) {
  s_create = create;
  s_destroy = destroy;
}

bool HasGameDataConstructor() { return s_create != nullptr; }

ZGameData* ZGameDataFactory::CreateGameData() {
  VQ_ASSERT_MSG(g_pGameData == nullptr, "a second game data object");
  g_pGameData = s_create ? s_create() : nullptr;
  s_made = g_pGameData;
  return g_pGameData;
}

void ZGameDataFactory::DestroyGameData() {
  if (!g_pGameData || g_pGameData != s_made) return;
  ZGameData* data = g_pGameData;
  g_pGameData = nullptr;
  s_made = nullptr;
  if (s_destroy) s_destroy(data);
}

}  // namespace vq
