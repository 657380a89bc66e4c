/*
 * Answers questions about an elevator car with values worked out from the car itself. OnStage1
 * enters the car in the game data's list and takes a first height; OnFrameUpdate then turns the
 * change of world height into m_fDeltaY, and OnStop takes the car off the list. OnMessage matches
 * the message id, searches the car's direct children or takes the stored m_fDeltaY, and writes the
 * answer through the payload; its own return value is 0 whatever happened.
 */
#include "velmor3/background/elevator/CElevatorHouse.h"

#include <cctype>
#include <string_view>

#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/varev/rigidbody/ZRigidBodyHooks.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/background/elevator/ZELEVATORBOUND.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

VQ_ROUTINE_CLASS(CElevatorHouse, ZGEOM, ElevatorHouse, 0, kEventKindMessage | kEventKindFrame);

// Naming the bound's class entry makes this object file depend on the one that registers
// ZELEVATORBOUND, so a program that links this one gets both registrations.
void LinkElevatorHouse() { (void)ZELEVATORBOUND::StaticClassEntry(); }

namespace elevatorhouse {

ZMessageId GetElevBound("GETELEVBOUND");
ZMessageId GetHatchGeom("GetHatchGeom");
ZMessageId GetHatchCameraGeom("GetHatchCameraGeom");
ZMessageId GetBodyPosGeom("GetBodyPosGeom");
ZMessageId RequestDeltaY("RequestDeltaY");

// Tries one start position after another: for "LiftHatch01" and "hatch" the match begins at index
// 4. An empty part matches whatever the name. The casts to unsigned char matter because tolower is
// undefined for negative char values.
bool ContainsCaseBlind(std::string_view name, std::string_view part) {
  if (part.size() > name.size()) return false;
  for (std::size_t i = 0; i + part.size() <= name.size(); ++i) {
    std::size_t k = 0;
    while (k < part.size() && std::tolower(static_cast<unsigned char>(name[i + k])) ==
                                  std::tolower(static_cast<unsigned char>(part[k])))
      ++k;
    if (k == part.size()) return true;
  }
  return false;
}

// Writes the geom's reference into whichever of the two reference payloads the message holds.
void AnswerRef(std::uint32_t data, ZGEOM* geom) {
  const ZGEOMREF ref = geom ? GetRefFromGeom(geom) : 0;
  if (ZGEOMREF* const* out = ZMessagePayload<ZGEOMREF*>::Resolve(data)) {
    if (*out) **out = ref;
  } else if (const ZRigidBodyElevatorBound* bound = ZMessagePayload<ZRigidBodyElevatorBound>::Resolve(data)) {
    bound->geom = ref;
  }
}

float WorldHeight(const ZGEOM& geom) {
  ZVec3 at;
  geom.GetWorldPosition(at);
  return at.y;
}

}  // namespace elevatorhouse

const RTP::cDescriptor* CElevatorHouse::GetPropertyDescriptor() const { return ZEventBase::GetPropertyDescriptor(); }

void CElevatorHouse::OnStage1() {
  ZGEOM* car = GetOwnerGeom();
  if (ZWQ3GameData* data = ZWQ3GameData::Get(); data && car) data->RegisterElevator(car);
  if (car) {
    m_fLastHeight = elevatorhouse::WorldHeight(*car);
    m_bHeightKnown = true;
  }
}

void CElevatorHouse::OnFrameUpdate() {
  ZGEOM* car = GetOwnerGeom();
  if (!car) return;
  const float height = elevatorhouse::WorldHeight(*car);
  // A car going from 100 to 97.5 gives -2.5. Without an earlier height the first frame gives 0
  // instead of a jump from 0 to the car's height.
  m_fDeltaY = m_bHeightKnown ? height - m_fLastHeight : 0.0f;
  m_fLastHeight = height;
  m_bHeightKnown = true;
}

void CElevatorHouse::OnStop() {
  if (ZWQ3GameData* data = ZWQ3GameData::Get(); data && GetOwnerGeom()) data->UnregisterElevator(GetOwnerGeom());
}

int CElevatorHouse::OnMessage(std::uint16_t message, std::uint32_t data) {
  using namespace elevatorhouse;
  // An id is 0 while unresolved, so a message of 0 would match the first such id below.
  if (message == 0) return 0;
  if (message == GetElevBound.Id()) {
    AnswerRef(data, FindBound());
  } else if (message == GetHatchGeom.Id()) {
    AnswerRef(data, FindChildByName("hatch"));
  } else if (message == GetHatchCameraGeom.Id()) {
    AnswerRef(data, FindChildByName("camera"));
  } else if (message == GetBodyPosGeom.Id()) {
    AnswerRef(data, FindChildByName("bodypos"));
  } else if (message == RequestDeltaY.Id()) {
    // The answer is what the last OnFrameUpdate stored; asking twice within a frame measures
    // nothing anew.
    if (float* const* out = ZMessagePayload<float*>::Resolve(data)) {
      if (*out) **out = m_fDeltaY;
    } else if (const ZRigidBodyDeltaY* answer = ZMessagePayload<ZRigidBodyDeltaY>::Resolve(data)) {
      answer->dy = m_fDeltaY;
    }
  }
  return 0;
}

ZGEOM* CElevatorHouse::FindChildByName(const char* part) const {
  auto* car = dynamic_cast<ZGROUP*>(GetOwnerGeom());
  if (!car || !part) return nullptr;
  for (ZBaseGeom* record = car->GetFirstChild(); record; record = record->GetNextSibling()) {
    ZGEOM* child = record->GetGeom();
    // Linked objects are passed over even when their name fits. Grandchildren are not searched.
    if (!child || child->IsKindOf<ZLNKOBJ>()) continue;
    if (record->GetName() && elevatorhouse::ContainsCaseBlind(record->GetName(), part)) return child;
  }
  return nullptr;
}

ZGEOM* CElevatorHouse::FindBound() const {
  auto* car = dynamic_cast<ZGROUP*>(GetOwnerGeom());
  if (!car) return nullptr;
  for (ZBaseGeom* record = car->GetFirstChild(); record; record = record->GetNextSibling()) {
    ZGEOM* child = record->GetGeom();
    if (child && child->IsKindOf<ZELEVATORBOUND>()) return child;
  }
  return nullptr;
}

CElevatorHouse* FindElevatorHouse(ZGEOM* geom) {
  return geom ? dynamic_cast<CElevatorHouse*>(geom->GetEventByName("ElevatorHouse")) : nullptr;
}

}  // namespace vq
