// The commands a cut sequence runs at their frames, and the markers on cut-sequence objects.
//
// CCutSequenceCommand ("ZLIST_CutSequenceCommand") sends "m_Message" with "m_Data" to its
// target: "m_rTarget" (the clone standing for that object, or the pool's counterpart of a
// disabled one), else the object named "m_sTarget" (a clone before a borrowed object before a
// pool object), else the geom of the level value "m_sTargetVariable". A group target stands
// for its last IK child. CExternCutSequenceCommand does the same from another list geom that
// names the sequence ("m_rCutSequenceList"); its frame is not among its scene values and
// starts at 0. CCutSequenceShowHide hides or shows its target, CCutsequenceShowSubtitle shows
// a subtitle for "m_iDuration" frames. Commands join their list at stage 1 (a negative frame
// never runs); a command whose list is missing stops.
//
// ZCutSeqDeleteObj ("ZGEOM_CutSeqDeleteObject") answers MSG_DELETEOBJECT with "m_bDelete"
// (false keeps a clone after the sequence); ZCutSeqBlood marks an object that shows blood
// (left out when blood is off); ZCutPushSceneOnKeyStart switches to "m_sScene" when KeyStart
// is pressed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/eventsbase/cutsequence/ZCutSequenceList.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class CCutSequenceCommand : public CBaseEvent<ZLIST>, public IScenePropertyTarget {
 public:
  void OnStage1() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  virtual std::int32_t GetFrame() const { return m_iFrame; }
  virtual void SetFrame(std::int32_t frame) { m_iFrame = frame; }
  virtual void Execute(const std::vector<ZCutSeqBound>& created, const std::vector<ZCutSeqBound>& borrowed);
  virtual ZGEOM* FindTargetByName(const std::vector<ZCutSeqBound>& created, const std::vector<ZCutSeqBound>& borrowed,
                                  const char* name);
  virtual ZGEOM* FindTargetByRef(const std::vector<ZCutSeqBound>& created, ZGEOMREF ref);

  std::int32_t m_iFrame = 0;
  std::uint32_t m_Message = 0;  // the scene's id of the message name
  ZGEOMREF m_rTarget = 0;
  std::string m_sTarget;
  std::string m_sTargetVariable;
  std::uint32_t m_Data = 0;
  ZGEOMREF m_rObjectPool = 0;

 protected:
  // Joins the list carried by `listGeom`; false when it has none.
  bool JoinList(ZGEOM* listGeom);
  bool TakeCommandValue(ISerializerStream& stream, const ZPackedItem& value);
};

class CExternCutSequenceCommand final : public CCutSequenceCommand {
 public:
  void OnStage1() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  ZGEOMREF m_rCutSequenceList = 0;
};

class CCutSequenceShowHide final : public CCutSequenceCommand {
 public:
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  void Execute(const std::vector<ZCutSeqBound>& created, const std::vector<ZCutSeqBound>& borrowed) override;
  bool m_bHide = false;
};

class CCutsequenceShowSubtitle final : public CCutSequenceCommand {
 public:
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream&, std::int32_t, const std::vector<ZPackedItem>&) override { return false; }
  static const ZSceneValues s_SceneValues;
  void Execute(const std::vector<ZCutSeqBound>& created, const std::vector<ZCutSeqBound>& borrowed) override;
  std::string m_sText;
  std::uint32_t m_iDuration = 0;
};

class ZCutSeqDeleteObj final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  bool m_bDelete = true;
};

class ZCutSeqBlood final : public CBaseEvent<ZGEOM> {};

class ZCutPushSceneOnKeyStart final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  void OnFrameUpdate() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  std::string m_sScene;
};

void LinkCutSequenceCommands();

}  // namespace vq
