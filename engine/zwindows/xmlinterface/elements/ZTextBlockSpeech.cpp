/*
 * Adds a spoken line to a text block and ties it to the life of the views. CreateViews looks up
 * the sound, lowers the title music, starts the line and then lets the base build the text;
 * DestroyViews ends the line before the base returns the view. The instance handle stays non-zero
 * from a successful start until DestroyViews, which keeps a second line from starting.
 */
#include "engine/zwindows/xmlinterface/elements/ZTextBlockSpeech.h"

#include <string>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/resources/ZResourceCollection.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

namespace {

constexpr const char* kTitleMusic = "TitleMusic";

// The title music's sound geom, when the level names one.
ZGEOM* FindTitleMusic() {
  // The level integer holds a geom reference, and 0 counts as no music.
  ZSceneServices* scene = FindSceneServices();
  std::int32_t ref = 0;
  if (!scene || !scene->FindLevelInt(kTitleMusic, ref) || ref == 0) return nullptr;
  return GetGeomFromRef(ZGEOMREF(ref));
}

}  // namespace

void ZTextBlockSpeech::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZTextBlock::ReadAttributes(attributes, registry);
  ReadXMLAttrBool(m_bShowText, attributes, "ShowText");
}

std::int32_t ZTextBlockSpeech::FindSpeechSound() const {
  auto* database = g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr;
  // An empty Text stops here, or the bare folder name would be looked up. A Text of "Intro" gives
  // the key "AllLevels/Interface/Intro".
  if (!database || m_Text.empty()) return 0;
  const std::string key = std::string(kSpeechFolder) + m_Text;
  ZResourceEntry entry;
  if (!database->Resources().FindResource(key.c_str(), entry)) return 0;
  return std::int32_t(entry.GetObject());
}

ZGUILayout* ZTextBlockSpeech::CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder,
                                          ZWINGROUP* parent) {
  // A found id is kept for later showings, while 0 makes the next call search again.
  if (m_nSpeechSound == 0) m_nSpeechSound = FindSpeechSound();
  // One line at a time: a second call while it plays (refused by the text block) starts none.
  if (m_nSpeechSound != 0 && m_hSpeechInstance == 0) {
    ZGeomSoundEngine* sound = FindGeomSoundEngine();
    if (sound) {
      if (ZGEOM* music = FindTitleMusic()) {
        if (const std::uint32_t playing = sound->GetSoundObjectInstance(music))
          sound->SetInstanceVolume(playing, kDuckedMusicVolume);
      }
    }
    m_hSpeechInstance = ZGEOM::CreateSoundInstance(m_nSpeechSound);
    if (sound && m_hSpeechInstance) sound->SetInstancePriorityClass(m_hSpeechInstance, kSpeechPriorityClass);
  }
  return ZTextBlock::CreateViews(out, x, y, builder, parent);
}

void ZTextBlockSpeech::DestroyViews(ZMenuViewBuilder* builder) {
  // The test is on the handle and not on the view, so a line is stopped even when no text view was
  // made.
  if (m_hSpeechInstance) {
    // A line that has ended is gone already: its handle then resolves to nothing.
    if (ZGeomSoundEngine* sound = FindGeomSoundEngine()) {
      sound->FadeOutInstance(m_hSpeechInstance, 0.0f);
      sound->ReleaseInstance(m_hSpeechInstance);
    }
    m_hSpeechInstance = 0;
  }
  ZTextBlock::DestroyViews(builder);
}

void ZTextBlockSpeech::UpdateText() {
  // With ShowText false the view still exists, but this never gives it the resolved text.
  if (m_bShowText) ZTextBlock::UpdateText();
}

}  // namespace vq
