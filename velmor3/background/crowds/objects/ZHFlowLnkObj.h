// ZHFlowLnkObj: a crowd template character, a linked object that is never drawn itself (it
// hides itself at initialisation) but lends the crowd its mesh (level of detail 0), its bone
// table and its two blocks in the scene's static data: the clip block (its animations,
// ZHFlowClipBlock) and the template data block (the meshes of levels 1 and 2 and its
// accessories, ZHFlowTemplateData). A template is male unless its name contains "female".
//
// Scene values: "m_lTemplateData" and "m_lClipBlock" (offsets into the scene data; 0 = none).
// A block that does not check out is refused with a log line and the template then has none.
#pragma once

#include <cstdint>

#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "velmor3/background/crowds/animation/ZHFlowClipBlock.h"

namespace vq {

class ZHFlowLnkObj : public ZLNKOBJ {
  VQ_GEOM_CLASS(ZHFlowLnkObj)

 public:
  static constexpr std::int32_t kClassConstant = 0x200505;
  static constexpr int kBoneWords = 10;

  // Opens the blocks, copies the parent words of the first ten bones of the mesh's bone table
  // and hides the object.
  void OnInitStage0() override;

  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;

  // The template data block (a getter of the class's interface that answers nothing).
  virtual const std::uint8_t* GetTemplateData() const { return nullptr; }
  // Offset 0 leaves the block as it is.
  virtual void SetTemplateData(std::uint32_t offset);
  void SetClipBlock(std::uint32_t offset);

  bool IsMale() const;
  const ZHFlowClipBlock& GetClipBlock() const { return m_ClipBlock; }
  const ZHFlowTemplateData& GetTemplateInfo() const { return m_TemplateData; }
  // The mesh of a level of detail (0: the object's own prim); 0 when none.
  std::uint32_t GetLodMesh(int level) const;
  // The bind pose of palette matrices 1-9 (bones 0-8 of the skeleton, object space) into
  // `out`; the number written (0 without a skeleton).
  int GetBindPose(ZMatPos* out, int max) const;
  // The bone words of the clip block's run-time header (the parents of the first ten bones).
  const std::uint32_t* GetBoneWords() const { return m_BoneWords; }

 private:
  // A block inside the scene's static data at `offset`, checked; null/0 when it is outside.
  static const std::uint8_t* SceneBlock(std::uint32_t offset, std::uint32_t& size);

  std::uint32_t m_nTemplateOffset = 0;
  std::uint32_t m_nClipOffset = 0;
  ZHFlowClipBlock m_ClipBlock;
  ZHFlowTemplateData m_TemplateData;
  std::uint32_t m_BoneWords[kBoneWords] = {};
};

// ZHFlowAccessory: an object the level editor places for a crowd accessory ("Male_Beer"); the
// running game only registers the class. Scene values "m_bFlag" and "m_Name".
class ZHFlowAccessory : public ZLNKOBJ {
  VQ_GEOM_CLASS(ZHFlowAccessory)

 public:
  static constexpr std::int32_t kClassConstant = 0x200502;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;

  bool m_bFlag = false;
  ZInternString m_Name;
};

// ZHFlowObstacle: an editor-placed marker of a crowd obstacle; registered, never read. Scene
// value "m_fValue".
class ZHFlowObstacle : public ZSTDOBJ, public IScenePropertyTarget {
  VQ_GEOM_CLASS(ZHFlowObstacle)

 public:
  static constexpr std::int32_t kClassConstant = 0x200501;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;

  float m_fValue = 0.0f;
};

}  // namespace vq
