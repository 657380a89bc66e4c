#include "engine/startup/ZGameDataFactory.h"

#include "common/basic/ZAssert.h"

namespace vq {

namespace {

ZGameDataCreateFn s_create = nullptr;
ZGameDataDestroyFn s_destroy = nullptr;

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
  return g_pGameData;
}

void ZGameDataFactory::DestroyGameData() {
  if (!g_pGameData) return;
  ZGameData* data = g_pGameData;
  g_pGameData = nullptr;
  if (s_destroy) s_destroy(data);
}

}  // namespace vq
