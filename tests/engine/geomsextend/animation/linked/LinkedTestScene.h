// A small scene for the linked-object tests: the scene test fixture with a render module whose
// prim control serves the standard skeleton as prim 1, the linked objects' renderer over it,
// an animation database built in memory, and a character (a group holding a ZLNKOBJ).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/VqLinkedRenderer.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/system/modules/ZRenderModule.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq::test {

constexpr std::int32_t kRecordingLinkedConstant = 0x7E200041;  // base ZLNKOBJ

// A linked object that records the messages it receives ("<message> <data>") and the channels
// reported ended.
class RecordingLinked : public ZLNKOBJ {
  VQ_GEOM_CLASS(RecordingLinked)
 public:
  int OnMessage(std::uint32_t message, std::uint32_t data) override {
    messages.push_back(std::to_string(message) + " " + std::to_string(std::int32_t(data)));
    return 0;
  }
  void OnAnimationEnded(Animation::ActiveAnimation* channel, std::uint32_t) override {
    ended.push_back(channel->m_iPlayId);
  }
  std::vector<std::string> messages;
  std::vector<std::int32_t> ended;
};

// A sound engine that keeps its instances' flags and records what it is asked, one line a
// call: "start SOUND -> INSTANCE", "offset INSTANCE SECONDS", "fade INSTANCE", "release INSTANCE".
class RecordingSound final : public ZGeomSoundEngine {
 public:
  RecordingSound() : m_pPrevious(SetGeomSoundEngine(this)) {}
  ~RecordingSound() override { SetGeomSoundEngine(m_pPrevious); }
  void PlayOneShot(ZGEOM*, const ZVec3&, std::uint32_t, std::int32_t, std::uint32_t, std::uint32_t) override {}
  std::uint32_t CreateInstance(ZGEOM*, std::int32_t sound, const ZMat3*, const ZVec3&) override;
  std::uint32_t CreateDefaultInstance(std::int32_t) override { return 0; }
  ZGEOMREF GetInstanceGeom(std::uint32_t) override { return 0; }
  std::int32_t GetInstanceDataIndex(std::uint32_t) override { return -1; }
  const ZSoundData* FindSoundData(std::int32_t) override { return nullptr; }
  bool BindSoundData(std::uint32_t, ZGEOM*, const ZSoundData*) override { return true; }
  bool IsSuspended() const override { return suspended; }
  bool GetInstanceFlags(std::uint32_t instance, std::uint32_t& flags) const override;
  void ChangeInstanceFlags(std::uint32_t instance, std::uint32_t set, std::uint32_t clear) override;
  void SetInstanceStartOffset(std::uint32_t instance, float seconds) override;
  void ReleaseInstance(std::uint32_t instance) override;
  void FadeOutInstance(std::uint32_t instance, float seconds) override;
  int GetSoundDataType(std::int32_t sound) const override { return sound >= 300 && sound < 400 ? 3 : 1; }
  bool GetSpeechWindow(const std::uint8_t*& start, std::size_t& size) const override;
  const std::uint8_t* GetInstanceSpeechData(std::uint32_t instance) const override;

  bool suspended = false;
  std::vector<std::string> log;
  std::map<std::uint32_t, std::uint32_t> flags;  // live instances
  std::vector<std::uint8_t> speechWindow = std::vector<std::uint8_t>(32 * 1024, 0);
  std::map<std::uint32_t, std::size_t> speechAt;  // instance -> offset of its data in the window

 private:
  ZGeomSoundEngine* m_pPrevious;
  std::uint32_t m_nNext = 100;
};

// A render module whose prim control serves models with bones added at run time; current while
// it lives.
class PrimRenderModule final : public ZRenderModule {
 public:
  PrimRenderModule() : m_pPrevious(g_pRenderModule) { g_pRenderModule = this; }
  ~PrimRenderModule() override { g_pRenderModule = m_pPrevious; }
  ZPrimControlBase* GetPrimControl() override { return &prims; }
  // A model on the skeleton (null: without bones); its handle.
  std::uint32_t AddSkinned(std::unique_ptr<ZSkeletonPrim> skeleton) { return prims.AddSkinnedModel(skeleton.get()); }
  // The levels of detail the model's bone record counts bones at.
  void SetDetailLevelCount(std::uint32_t prim, int count) {
    ZPrimView record = prims.GetBoneRecord(prim);
    for (std::uint32_t k = 0; k < 8; ++k)
      record.SetU16(primdata::bones::kLodCounts + 2 * (7 - k), int(k) < count ? std::uint16_t(1) : std::uint16_t(0));
  }
  ZPrimControlWintel prims;

 private:
  ZRenderModule* m_pPrevious;
};

// An animation of `frames` frames whose root moves `step` units along z a frame (raw keys of
// the root bone), with the given flags.
ZAnimResourceDesc::Animation RootWalk(const std::string& name, int frames, float step,
                                      std::uint32_t flags = Animation::kFlagRootMotion, std::uint32_t flags2 = 0);
// A chain of `bones` bones, each 10 units above its parent with a box of half size 5: bone 1
// is the pelvis (standard id 0, channel 2, hit zone 1), bone 2 the head (standard id 5,
// channel 7, hit zone 2).
std::unique_ptr<ZSkeletonPrim> SmallSkeleton(int bones);
// An animation without tracks.
ZAnimResourceDesc::Animation Plain(const std::string& name, int frames, std::uint32_t flags2 = 0);
// A description of the one set `setName` of these animations, in slots 1, 2, ... in their
// order, each in the name table by its name.
ZAnimResourceDesc SetOf(const std::string& setName, const std::vector<ZAnimResourceDesc::Animation>& animations);

class LinkedTest : public SceneTest {
 protected:
  // `eventBase` sizes the scene's event buffer (three times as many bytes).
  explicit LinkedTest(std::uint32_t eventBase = 0x4000);
  ~LinkedTest() override;

  // Loads the description as the current animation database.
  void LoadAnimations(const ZAnimResourceDesc& desc);
  // A group "Hero" below the root holding a ZLNKOBJ "Body" on the skeleton prim (or `prim`), its init
  // stages run up to `stages` (5: all).
  ZLNKOBJ* MakeCharacter(int stages = 5, const char* name = "Body", std::int32_t classConstant = ZLNKOBJ::kClassConstant,
                         std::uint32_t prim = 0);
  RecordingLinked* MakeRecording(int stages = 5) {
    return static_cast<RecordingLinked*>(MakeCharacter(stages, "Body", kRecordingLinkedConstant));
  }
  // Advances the scene's game clock by `seconds` and runs the object's frame update.
  void Tick(ZLNKOBJ* object, float seconds);
  const Animation::Header* Anim(int index) const { return db->GetHeader(index); }

  PrimRenderModule render;
  std::unique_ptr<test::LinkedRenderer> renderer;
  std::uint32_t skeletonPrim = 0;
  std::vector<std::uint8_t> anm;
  std::unique_ptr<ZAnimDataBase> db;
  ZGROUP* root = nullptr;
  ZGROUP* hero = nullptr;
};

}  // namespace vq::test
