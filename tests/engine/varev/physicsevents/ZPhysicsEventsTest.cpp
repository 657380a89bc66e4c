#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/eventsbase/projectiles/ZProjectileLinks.h"
#include "engine/eventsbase/projectiles/ZProjectileMessages.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/bones/ZBoneRecords.h"
#include "engine/geomsextend/items/ZItemScriptHooks.h"
#include "engine/varev/dynamicsextendpool/ZDynamicsExtendPool.h"
#include "engine/varev/physicsbasedanimated/ZPhysicsBasedAnimated.h"
#include "engine/varev/physicseffect/ZPhysicsEffect.h"
#include "engine/varev/physicslinkage/ZPhysicsLinkage.h"
#include "engine/varev/particle/ZPhysicsMath.h"
#include "engine/zstdlib/math/ZMath.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"
#include "tests/engine/varev/VqDynamicsEntries.h"
#include "tests/support/VqPhysicsTestHooks.h"
#include "tests/support/VqSoundEngineRig.h"

namespace vq {

// Stands in for a geom's rigid body: keeps the messages it hears, and the velocity records.
class RigidBodyProbe final : public CBaseEvent<ZGEOM> {
 public:
  // Static because the class registry creates the probe and the tests keep no pointer to it. The
  // lists outlive each probe, so they have to be cleared wherever a fresh count is expected.
  static std::vector<std::uint16_t> heard;
  static std::vector<ZDropVelocityRecord> velocities;
  // Every message id is recorded, but a velocity only when the data resolves to a velocity record.
  // A message without one, such as Freeze or Thaw, therefore lengthens the first list alone.
  int OnMessage(std::uint16_t message, std::uint32_t data) override {
    heard.push_back(message);
    if (const auto* v = ZMessagePayload<ZDropVelocityRecord>::Resolve(data)) velocities.push_back(*v);
    return 0;
  }
};
std::vector<std::uint16_t> RigidBodyProbe::heard;
std::vector<ZDropVelocityRecord> RigidBodyProbe::velocities;
// Registers the probe under the name that Link looks up, so creating a "QRigidBody" in these tests
// yields a probe.
VQ_ROUTINE_CLASS(RigidBodyProbe, ZGEOM, QRigidBody, 0, 0x20);

namespace {

// A body's sound lists: Body has the contact, strain and fracture sounds (variations 0, 1, 2),
// Contact the contact sound only.
const char* const kBodySounds = R"(
sample Creak wave 64 length 2.0
sound Click sample Creak category 3
sound Strain sample Creak category 3
sound Snap sample Creak category 3
list Body sequential variations Click Strain Snap
list Contact sequential variations Click
)";

// Googletest builds a new fixture for each test, so the pool, the character and the sounds start
// fresh. State outside the fixture does not: the probe's static lists and the random source have
// to be reset by hand.
class PhysicsEventsTest : public test::LinkedTest {
 protected:
  // The pool is allocated before its extension is fetched, and the extension is initialised before
  // a test can attach an event that looks for it. The checks here are EXPECT because googletest's
  // fatal assertions return from the function, which a constructor does not allow.
  PhysicsEventsTest() {
    scene->SetMessageRegistry(&registry);
    RigidBodyProbe::heard.clear();
    RigidBodyProbe::velocities.clear();
    pool.Allocate(1);
    const ZDynamicsExtendEntry e = test::ChainEntry(5, 20.0f, 1, 0);
    extension = pool.Get(0);
    EXPECT_TRUE(extension->Init(e.desc, e.mappers));
    body = MakeCharacter();
    ZGEOM* camera = MakeGeomOf(geomclass::ZCAMERA.classConstant, "Camera");
    root->AddChild(camera->GetBaseGeom(), 0);
    sound.Listen(camera);
  }
  // The registry is a member of this class while the scene comes from the base, which is destroyed
  // later. Clearing the pointer here keeps the scene from holding a registry that is already gone.
  ~PhysicsEventsTest() override { scene->SetMessageRegistry(nullptr); }

  // Creates an event by class name, lets setup change its fields, and only then attaches it, so
  // the event starts with the final values. An event that ends itself while starting comes back as
  // null, so callers must use the returned pointer and not one kept from before.
  template <class T>
  T* Attach(ZGEOM* owner, const char* className, void (*setup)(T&) = nullptr) {
    const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), className);
    EXPECT_NE(entry, nullptr) << className;
    if (!entry) return nullptr;
    auto* event = static_cast<T*>(entry->Create());
    if (setup) setup(*event);
    EXPECT_TRUE(owner->AttachEvent(event));
    return static_cast<T*>(AdvanceEventToStage(event, 5, true));
  }
  // Does the work of Attach for the physics-based event, whose fields depend on arguments: the
  // setup parameter of Attach is a plain function pointer, so a lambda that captures flags and ext
  // could not be passed. The default ext of 0 is the one extension the fixture allocates.
  ZPhysicsBasedAnimated* AttachBased(std::uint8_t flags, std::uint16_t ext = 0) {
    const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), "PhysicsBasedAnimated");
    auto* event = static_cast<ZPhysicsBasedAnimated*>(entry->Create());
    event->m_BodyFlags = flags;
    event->m_nExtension = ext;
    event->m_SoundList = soundList;
    EXPECT_TRUE(body->AttachEvent(event));
    return static_cast<ZPhysicsBasedAnimated*>(AdvanceEventToStage(event, 5, true));
  }
  std::uint16_t Id(const char* name) { return eventvalues::MessageId(name); }
  void Send(ZEventBase* event, const char* message, std::uint32_t data = 0) { event->OnMessage(Id(message), data); }
  // Returns a copy, so a position taken before a step can be compared with the one after it.
  ZVec3 Particle(std::uint16_t i) const { return extension->GetSystem().GetBody(0).GetParticle(i).position; }
  bool Active() { return extension->GetBodyState(0)->active; }
  int InstancesOf(const char* name) const { return sound.CountOf(name); }

  ZMessageNameRegistry registry;
  test::SoundEngineRig sound{kBodySounds};
  // AttachBased copies this into the event before attaching it, so a test that wants sounds must
  // set it first.
  std::uint32_t soundList = 0;  // the bodies' list; none by default
  ZBoneExtendPool pool;
  // Points into the pool, which owns it. After a new Allocate it has to be fetched again, as the
  // save test does.
  ZBoneExtend* extension = nullptr;
  ZLNKOBJ* body = nullptr;
};

TEST_F(PhysicsEventsTest, TheEventsRegisterUnderBothNamesWithTheirNumbers) {
  struct Row {
    const char* full;
    const char* shortName;
    std::int32_t classNumber;
  } rows[] = {{"ZLNKOBJ_PhysicsBasedAnimated", "PhysicsBasedAnimated", 0},
              {"ZGEOM_PhysicsLinkage", "PhysicsLinkage", 0},
              {"ZLNKOBJ_PhysicsEffect", "PhysicsEffect", 10}};
  for (const Row& row : rows) {
    const ZRoutClassEntry* full = FindRoutClass(GetRoutClassRegistry(), row.full);
    const ZRoutClassEntry* shortEntry = FindRoutClass(GetRoutClassRegistry(), row.shortName);
    ASSERT_NE(full, nullptr) << row.full;
    ASSERT_NE(shortEntry, nullptr) << row.shortName;
    // Equal create functions show that both names lead to the same class, without an event having
    // to be made.
    EXPECT_EQ(full->create, shortEntry->create);
    EXPECT_EQ(full->info.classNumber, row.classNumber);
    EXPECT_EQ(full->info.initialFlags, 0x30u);
  }
}

TEST_F(PhysicsEventsTest, AnEventWithoutExtensionStopsAndOneWithItBindsTheBody) {
  EXPECT_EQ(AttachBased(0, ZPhysicsBasedAnimated::kNoExtension), nullptr);
  // An extension the scene's dynamics do not hold binds nothing either (and saves no body).
  EXPECT_EQ(AttachBased(0, 3), nullptr);
  EXPECT_FALSE(Active());

  ZPhysicsBasedAnimated* asleep = AttachBased(0);
  ASSERT_NE(asleep, nullptr);
  // The event's kActive flag and the body state's active field are separate things: started
  // without kStartAwake, the event is active while its body still sleeps.
  EXPECT_EQ(asleep->m_BodyFlags, ZPhysicsBasedAnimated::kBound | ZPhysicsBasedAnimated::kActive);
  EXPECT_FALSE(Active());
  EXPECT_TRUE(body->GetEventList()->m_Flags & ZGeomEventHeader::kRenderNotify);
  EXPECT_FALSE(static_cast<ZEventBase*>(asleep)->m_Flags & kEventFrameUpdate);
  // Starts at a wrong value, so that the 0 checked below must have been written by GetExtension.
  std::uint16_t b = 9;
  EXPECT_EQ(asleep->GetExtension(b), extension);
  EXPECT_EQ(b, 0);
  // The body hangs from the object's bounds centre.
  ZVec3 centre;
  GetWorldBoundsCentre(centre, *body->GetBaseGeom());
  EXPECT_NEAR(Particle(0).y, centre.y, 1e-3f);

  // Deactivated, it takes no particle operation; activated again, the body wakes.
  Send(asleep, "Deactivate");
  ZPhysicsGrabRequest request;
  request.point = Particle(4);
  {
    // The answer is read back through the payload's handle, the record the event was given. The
    // point lies on particle 4 itself, so it is the deactivation and not the distance that keeps
    // the grab from holding.
    ZMessagePayload<ZPhysicsGrabRequest> payload(request);
    Send(asleep, "Grab", payload.Handle());
    EXPECT_FALSE(ZMessagePayload<ZPhysicsGrabRequest>::Resolve(payload.Handle())->held);
  }
  Send(asleep, "Activate");
  EXPECT_TRUE(Active());

  // The render entry switches frame updates and the pose on and off.
  Send(asleep, "Activate");
  // The two render ids are constants of the class, so they go straight to OnMessage without a
  // lookup by name.
  asleep->OnMessage(ZPhysicsBasedAnimated::kRenderEntryMade, 0);
  EXPECT_TRUE(static_cast<ZEventBase*>(asleep)->m_Flags & kEventFrameUpdate);
  EXPECT_TRUE(extension->GetBodyState(0)->visible);
  asleep->OnMessage(ZPhysicsBasedAnimated::kRenderEntryRemoved, 0);
  EXPECT_FALSE(static_cast<ZEventBase*>(asleep)->m_Flags & kEventFrameUpdate);
  EXPECT_FALSE(extension->GetBodyState(0)->visible);
}

// Follows one pass over the bones: attaching makes the event the bones' linkage, UpdateRagdoll
// then steps the particles, and FinishPose writes their places into the bone records. The step has
// to come first, because the records are compared with the particles as it left them.
TEST_F(PhysicsEventsTest, TheBoneStateStepsTheBodyAndTakesTheMappedBonesFromIt) {
  ZBones* bones = body->GetBones();
  ASSERT_NE(bones, nullptr);
  ZPhysicsBasedAnimated* event = AttachBased(ZPhysicsBasedAnimated::kStartAwake);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(bones->GetLinkage(), event);
  EXPECT_FALSE(bones->NeedsAnimation());
  event->OnMessage(ZPhysicsBasedAnimated::kRenderEntryMade, 0);

  // The object moves: the bone pass steps the body, whose pinned top follows at once.
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  body->GetBaseGeom()->SetWorldTransform(identity, ZVec3{40, 0, 0});
  ZMat3 rootRotation;
  ZVec3 rootPosition;
  // 1024 / 30 is an integer division, so the value passed is 34.
  EXPECT_TRUE(bones->UpdateRagdoll(*body, 1, 1024 / 30, rootRotation, rootPosition));
  ZVec3 centre;
  // Taken after the move of 40 along x, so the old centre lies at centre.x - 40. The bounds on
  // particle 4 use this: it must have left the old place without having reached the new one, while
  // the pinned particle 0 is already there.
  GetWorldBoundsCentre(centre, *body->GetBaseGeom());
  EXPECT_NEAR(Particle(0).x, centre.x, 1e-3f);
  EXPECT_GT(Particle(4).x, centre.x - 40.0f);  // the end swings after it
  EXPECT_LT(Particle(4).x, centre.x);

  // Finishing the pose puts the mapped bones (bone i + 1 on particle i) on the particles, in
  // the object's space.
  const ZSkeletonPrim* prim = body->GetSkeleton();
  ASSERT_NE(prim, nullptr);
  // The records start as zeros, so a matching position for bone 5 has to come from FinishPose.
  std::vector<float> records(std::size_t(bone_records::kRecordFloats * prim->BoneCount()), 0.0f);
  bones->FinishPose(records.data(), *prim);
  const ZVec3 bone5 = bone_records::RecordPosition(records.data(), 5);
  // The object is unrotated and stands at x = 40, so going from world to object space takes 40 off
  // x and leaves y as it is.
  EXPECT_NEAR(bone5.x, Particle(4).x - 40.0f, 1e-3f);
  EXPECT_NEAR(bone5.y, Particle(4).y, 1e-3f);

  // Stopped, the event leaves the bone state.
  DeleteEvent(event);
  // The event no longer exists here, so the checks look at the bone state alone.
  EXPECT_EQ(bones->GetLinkage(), nullptr);
  EXPECT_TRUE(bones->NeedsAnimation());
}

TEST_F(PhysicsEventsTest, GrabAndReleaseBecomeParticleOperations) {
  ZPhysicsBasedAnimated* event = AttachBased(ZPhysicsBasedAnimated::kStartAwake);
  ASSERT_NE(event, nullptr);
  EXPECT_TRUE(Active());
  // A request whose particle is 0 works by place: the point picks a particle within maxDistance. A
  // nonzero particle names the one to act on.
  ZPhysicsGrabRequest request;
  request.point = Particle(4);
  request.maxDistance = 5.0f;
  std::uint16_t grabbed = 0;
  {
    ZMessagePayload<ZPhysicsGrabRequest> payload(request);
    Send(event, "Grab", payload.Handle());
    const ZPhysicsGrabRequest* out = ZMessagePayload<ZPhysicsGrabRequest>::Resolve(payload.Handle());
    EXPECT_TRUE(out->held);
    EXPECT_EQ(out->particle, 4);
    // Copied out because the pointer leads into the payload, which ends with this block.
    grabbed = out->particle;
  }
  ASSERT_TRUE(extension->GetSystem().GetBody(0).IsPinned(grabbed));

  // With the particle named, the held particle moves to the point, the others stay put (no
  // relaxing) and the strain of the pull is reported.
  const ZVec3 other = Particle(2);
  request.particle = grabbed;
  // The target is about 42.4 away (30 in x and 30 in y), far beyond the maxDistance of 5, and the
  // grab must still hold: a named particle is moved, not searched for.
  request.point = ZVec3{Particle(4).x + 30.0f, Particle(4).y - 30.0f, Particle(4).z};
  {
    ZMessagePayload<ZPhysicsGrabRequest> payload(request);
    Send(event, "Grab", payload.Handle());
    const ZPhysicsGrabRequest* out = ZMessagePayload<ZPhysicsGrabRequest>::Resolve(payload.Handle());
    EXPECT_TRUE(out->held);
    EXPECT_GT(out->strain, 0.0f);
  }
  EXPECT_EQ(Particle(4).x, request.point.x);
  EXPECT_EQ(Particle(2).x, other.x);
  EXPECT_EQ(Particle(2).y, other.y);

  // Releasing the held particle reports it no longer held and relaxes the chain.
  {
    ZMessagePayload<ZPhysicsGrabRequest> payload(request);
    Send(event, "Release", payload.Handle());
    EXPECT_FALSE(ZMessagePayload<ZPhysicsGrabRequest>::Resolve(payload.Handle())->held);
  }
  EXPECT_FALSE(extension->GetSystem().GetBody(0).IsPinned(grabbed));
  EXPECT_NE(Particle(2).x, other.x);
  // A release by place with nothing in reach releases nothing: still held.
  request.particle = 0;
  request.point = ZVec3{Particle(4).x + 100.0f, Particle(4).y, Particle(4).z};
  {
    ZMessagePayload<ZPhysicsGrabRequest> payload(request);
    Send(event, "Release", payload.Handle());
    // Particle 4 is no longer pinned, as checked above, yet held stays true. After a release the
    // field tells whether this request let something go, not whether a particle is pinned.
    EXPECT_TRUE(ZMessagePayload<ZPhysicsGrabRequest>::Resolve(payload.Handle())->held);
  }
  // Beyond the reach nothing is grabbed; a release without data lets go of everything.
  {
    ZMessagePayload<ZPhysicsGrabRequest> payload(request);
    Send(event, "Grab", payload.Handle());
    EXPECT_FALSE(ZMessagePayload<ZPhysicsGrabRequest>::Resolve(payload.Handle())->held);
    EXPECT_EQ(ZMessagePayload<ZPhysicsGrabRequest>::Resolve(payload.Handle())->strain, 0.0f);
  }
  request.point = Particle(3);
  {
    ZMessagePayload<ZPhysicsGrabRequest> payload(request);
    Send(event, "Grab", payload.Handle());
  }
  ASSERT_TRUE(extension->GetSystem().GetBody(0).IsPinned(3));
  // Sent without data, so no point or particle is given and particle 3 must come free all the
  // same.
  Send(event, "Release");
  EXPECT_FALSE(extension->GetSystem().GetBody(0).IsPinned(3));
}

TEST_F(PhysicsEventsTest, AProjectileHitPushesTheNearestParticleOnlyWhenTheObjectReacts) {
  test::ScopedWeaponLinks weapon;
  weapon.weapon = MakeGeom("Gun");
  // The force is set on the weapon's link and not in the hit, which names the weapon by reference.
  weapon.force = 3.0f;
  for (bool reacts : {false, true}) {
    SCOPED_TRACE(reacts);
    ZPhysicsBasedAnimated* event = AttachBased(reacts ? ZPhysicsBasedAnimated::kReactsToProjectiles : 0);
    ASSERT_NE(event, nullptr);
    const ZVec3 before = Particle(3);
    ZProjectileHitInfo hit;
    // The length of 4 must not count, only the direction (0, 0, -1). With force 3 the impulse is
    // -1 x 3 x 10 = -30, and 2 / mass doubles it to the -60 expected below; with the length
    // included it would be -240.
    hit.test.segment = ZVec3{0, 0, -4};
    hit.test.hitPoint = before;
    hit.weapon = GetRefFromGeom(weapon.weapon);
    ZMessagePayload<ZProjectileHitInfo> payload(hit);
    Send(event, "ProjectileHit", payload.Handle());
    // Impulse = direction x force x 10, moved by 2 / mass (mass 1).
    EXPECT_FLOAT_EQ(Particle(3).z - before.z, reacts ? -60.0f : 0.0f);
    EXPECT_EQ(Active(), reacts);
    DeleteEvent(event);
    // The body belongs to the extension and outlives the deleted event. Putting it to sleep keeps
    // one pass from deciding the Active check of another.
    extension->GetBodyState(0)->active = false;
  }
}

TEST_F(PhysicsEventsTest, FractureAndStrainPlayTheirSoundsAtTheBone) {
  // Set before attaching. The list has three variations, which is why the contact, strain and
  // fracture bits are all expected, while the one-entry Contact list gives the contact bit alone.
  soundList = sound.Id("Body");
  ZPhysicsBasedAnimated* event = AttachBased(ZPhysicsBasedAnimated::kStartAwake);
  ASSERT_NE(event, nullptr);
  ASSERT_NE(event->GetSoundState(), nullptr);
  EXPECT_EQ(event->GetSoundState()->bits,
            ZPhysicsSoundState::kContact | ZPhysicsSoundState::kStrain | ZPhysicsSoundState::kFracture);
  EXPECT_TRUE(event->m_BodyFlags & ZPhysicsBasedAnimated::kHasSounds);

  // A fracture of another geom plays nothing; one of the owner plays the fracture sound.
  ZFractureRecord record;
  record.geom = GetRefFromGeom(MakeGeom("Other"));
  record.bone = 2;
  {
    ZMessagePayload<ZFractureRecord> payload(record);
    Send(event, "Fracture", payload.Handle());
  }
  EXPECT_EQ(InstancesOf("Snap"), 0);
  record.geom = GetRefFromGeom(body);
  {
    ZMessagePayload<ZFractureRecord> payload(record);
    Send(event, "Fracture", payload.Handle());
  }
  EXPECT_EQ(InstancesOf("Snap"), 1);

  // Pulled: the strain sound starts, its volume following the strain.
  std::uint16_t particle = 0;
  ASSERT_TRUE(extension->Grab(0, particle, Particle(4), 5.0f));
  ASSERT_TRUE(extension->MoveGrabbed(0, ZVec3{Particle(4).x, Particle(4).y - 40.0f, Particle(4).z}, particle));
  // The pull only changes the strain; the sound is started by the frame update that reads it.
  event->OnFrameUpdate();
  ASSERT_EQ(InstancesOf("Strain"), 1);
  std::uint16_t bone = 0;
  // The volume is 2 x (1 - 1 / (s + 1)) with s five times the strain, capped at 1. A strain of 0.1
  // gives s = 0.5 and a volume of about 0.67; a strain of 0.2 gives s = 1 and exactly 1, and
  // anything above stays there.
  const float s = 5.0f * extension->GetStrain(0, bone);
  const std::uint32_t instance = sound.Find("Strain");
  EXPECT_NEAR(sound.engine.Geoms().GetInstanceVolume(instance), std::min(1.0f, (1.0f - 1.0f / (s + 1.0f)) * 2.0f), 1e-5f);
  // The same strain again starts nothing more.
  event->OnFrameUpdate();
  EXPECT_EQ(InstancesOf("Strain"), 1);
}

TEST_F(PhysicsEventsTest, ContactSoundsPlayOnABendTurningOverWithAtMostThreeVoices) {
  soundList = sound.Id("Contact");
  ZPhysicsBasedAnimated* event = AttachBased(ZPhysicsBasedAnimated::kStartAwake);
  ASSERT_NE(event, nullptr);
  ASSERT_NE(event->GetSoundState(), nullptr);
  EXPECT_EQ(event->GetSoundState()->bits, ZPhysicsSoundState::kContact);
  ASSERT_EQ(event->GetSoundState()->contact->lastSign.size(), extension->ContactCount());
  // Hanging straight: nothing turns over.
  event->OnFrameUpdate();
  EXPECT_EQ(InstancesOf("Click"), 0);
  // The joint before the end pulled below the end and back, four times: each turn of the
  // end's bend plays on the next free voice; with all three still playing the fourth finds none.
  std::uint16_t particle = 0;
  ASSERT_TRUE(extension->Grab(0, particle, Particle(3), 5.0f));
  ASSERT_EQ(particle, 3);
  const ZVec3 rest = Particle(3);
  // 15 lower than the end particle, so the last link of the chain points up instead of down and
  // its bend changes sign.
  const ZVec3 below{rest.x, Particle(4).y - 15.0f, rest.z};
  // Even turns go below and odd turns go back to rest, so each one flips the bend. Turns 0, 1 and
  // 2 take the three voices; turn 3 finds them still playing, and the count stays at 3.
  const int expected[] = {1, 2, 3, 3};
  for (int turn = 0; turn < 4; ++turn) {
    ASSERT_TRUE(extension->MoveGrabbed(0, turn % 2 == 0 ? below : rest, particle));
    event->OnFrameUpdate();
    sound.Frame();  // the engine plays what was started
    EXPECT_EQ(InstancesOf("Click"), expected[turn]) << turn;
  }
  // A voice whose sound ended takes the next turn; the others play on.
  const std::uint32_t voices[3] = {event->GetSoundState()->contact->voices[0],
                                   event->GetSoundState()->contact->voices[1],
                                   event->GetSoundState()->contact->voices[2]};
  // Only the first voice ends. The frame after it lets the engine handle the end before the event
  // looks for a free voice.
  sound.Ended(voices[0]);
  sound.Frame();
  // Turn 3 left the joint at rest, so moving it below flips the bend once more.
  ASSERT_TRUE(extension->MoveGrabbed(0, below, particle));
  event->OnFrameUpdate();
  EXPECT_NE(event->GetSoundState()->contact->voices[0], voices[0]);
  // A changed number could also mean an emptied slot, so the instance is looked up and its sound
  // compared.
  ASSERT_NE(sound.Instance(event->GetSoundState()->contact->voices[0]), nullptr);
  EXPECT_EQ(sound.Instance(event->GetSoundState()->contact->voices[0])->m_uRequestedSound, sound.Id("Click"));
  EXPECT_EQ(event->GetSoundState()->contact->voices[1], voices[1]);
  EXPECT_EQ(event->GetSoundState()->contact->voices[2], voices[2]);
}

TEST_F(PhysicsEventsTest, ASavedBodyLoadsBackAndOneThatDoesNotFitIsRefused) {
  ZPhysicsBasedAnimated* event = AttachBased(ZPhysicsBasedAnimated::kStartAwake);
  ASSERT_NE(event, nullptr);
  std::uint16_t particle = 0;
  ASSERT_TRUE(extension->Grab(0, particle, Particle(4), 5.0f));
  // Moves the end 25 along x, so the saved body differs from one that has just been reset.
  ASSERT_TRUE(extension->MoveGrabbed(0, ZVec3{Particle(4).x + 25.0f, Particle(4).y, Particle(4).z}, particle));
  const ZVec3 held = Particle(4);
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*event);

  // Set up afresh and asleep, the event takes the saved body back: the moved particle, awake.
  extension->ReleaseAll(0);
  extension->ResetBody(0, *body);
  extension->GetBodyState(0)->active = false;
  event->m_BodyFlags = ZPhysicsBasedAnimated::kBound;
  // Makes sure the reset really moved the particle; otherwise finding it at the held place after
  // loading would prove nothing.
  ASSERT_NE(Particle(4).x, held.x);
  ASSERT_TRUE(test::LoadObjectState(*event, saved));
  EXPECT_FALSE(event->WasLoadRefused());
  EXPECT_EQ(event->m_BodyFlags, ZPhysicsBasedAnimated::kBound | ZPhysicsBasedAnimated::kActive |
                                    ZPhysicsBasedAnimated::kStartAwake);
  EXPECT_EQ(Particle(4).x, held.x);
  EXPECT_TRUE(Active());
  // Saving again and comparing the bytes also covers saved state that is not checked field by
  // field.
  EXPECT_EQ(test::SaveObjectState(*event), saved);

  // A body of three particles cannot take a snapshot of five: refused, left as it was.
  pool.Allocate(2);
  extension = pool.Get(0);
  const ZDynamicsExtendEntry five = test::ChainEntry(5, 20.0f, 1, 0);
  const ZDynamicsExtendEntry three = test::ChainEntry(3, 20.0f, 1, 0);
  ASSERT_TRUE(extension->Init(five.desc, five.mappers));
  ASSERT_TRUE(pool.Get(1)->Init(three.desc, three.mappers));
  // The event is pointed at the three-particle body by number alone, and the load has to meet that
  // body through it.
  event->m_nExtension = 1;
  pool.Get(1)->ResetBody(0, *body);
  const ZVec3 before = pool.Get(1)->GetSystem().GetBody(0).GetParticle(2).position;
  // The refusal is read from the event afterwards, so the result of the call is not checked here.
  test::LoadObjectState(*event, saved);
  EXPECT_TRUE(event->WasLoadRefused());
  EXPECT_EQ(pool.Get(1)->GetSystem().GetBody(0).GetParticle(2).position.x, before.x);
}

TEST_F(PhysicsEventsTest, AMovedObjectWakesItsSleepingBody) {
  ZPhysicsBasedAnimated* event = AttachBased(0);
  ASSERT_NE(event, nullptr);
  // An update without a move comes first, to show that updating alone does not wake the body. The
  // wake below is then due to the move.
  event->OnFrameUpdate();
  EXPECT_FALSE(Active());
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  body->GetBaseGeom()->SetWorldTransform(identity, ZVec3{10, 0, 0});
  event->OnFrameUpdate();
  EXPECT_TRUE(Active());
}

TEST_F(PhysicsEventsTest, WindBlowsWithItsProbability) {
  // The effect takes its extension from the physics-based event on the same object, so that event
  // has to be attached first.
  ASSERT_NE(AttachBased(0), nullptr);
  ZPhysicsEffect* effect = Attach<ZPhysicsEffect>(body, "PhysicsEffect");
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->m_pExtension, extension);
  // A fixed start value makes the sequence of draws, and so the counts below, the same on every
  // run.
  std::uint32_t state = 99;
  // Shifting by 8 leaves 24 bits, which a float holds exactly. The largest draw is (2^24 - 1) /
  // 2^24, so draws lie from 0 up to but not including 1, and a probability of 1 can be expected to
  // blow in each frame.
  ZMathRandomSource random{[](void* s) {
                             auto* x = static_cast<std::uint32_t*>(s);
                             *x = *x * 1664525u + 1013904223u;
                             return float(*x >> 8) / float(1u << 24);
                           },
                           [](void*) { return 0.0f; }, &state};
  // The source and its state are locals of this test, so the previous source has to be put back
  // before they go out of scope.
  const ZMathRandomSource* previous = SetMathRandomSource(&random);
  const ZVec3 wind{100, 0, 0};
  ZMessagePayload<ZVec3> windPayload(wind);
  Send(effect, "ChangeWindSpeed", windPayload.Handle());
  struct Row {
    float probability;
    int low, high;
  } rows[] = {{0.0f, 0, 0}, {0.25f, 200, 300}, {1.0f, 1000, 1000}};
  // At 0.25 about 250 of 1000 frames should blow, and the row allows 50 either way. Probabilities
  // 0 and 1 leave nothing to chance, so their counts must be exact.
  for (const Row& row : rows) {
    ZMessagePayload<float> p(row.probability);
    Send(effect, "ChangeBlowProbability", p.Handle());
    int blown = 0;
    for (int frame = 0; frame < 1000; ++frame) {
      // Put to sleep before each update, so that finding the body awake means the wind blew in
      // this very frame. The bool then adds 0 or 1 to the count.
      extension->GetBodyState(0)->active = false;
      effect->OnFrameUpdate();
      blown += Active();
    }
    EXPECT_GE(blown, row.low) << row.probability;
    EXPECT_LE(blown, row.high) << row.probability;
  }
  // Deactivated, it neither blows nor takes new settings.
  Send(effect, "Deactivate");
  ZMessagePayload<float> none(0.0f);
  Send(effect, "ChangeBlowProbability", none.Handle());
  EXPECT_EQ(effect->m_fBlowProbability, 1.0f);
  // The probability is still 1, which woke the body in each frame of the last row, so a body that
  // stays asleep now shows the deactivation at work.
  extension->GetBodyState(0)->active = false;
  effect->OnFrameUpdate();
  EXPECT_FALSE(Active());
  SetMathRandomSource(previous);

  // Without a physics-based event on its object, an effect stops at once.
  ZLNKOBJ* bare = MakeCharacter(5, "Bare");
  EXPECT_EQ(Attach<ZPhysicsEffect>(bare, "PhysicsEffect"), nullptr);
}

// Adds a lamp to be hung on one of the character's bones. No physics-based event is attached here:
// the linkage follows the bones of its target whether or not particles drive them.
class PhysicsLinkageTest : public PhysicsEventsTest {
 protected:
  // Makes a new lamp on each call and replaces the pointer to the previous one. The lamp is placed
  // before the linkage attaches, because the offset to the bone comes from where the lamp stands
  // then. Returns null when the linkage ends itself, as it does for an unknown bone name.
  ZPhysicsLinkage* Link(const char* boneName, bool rigid) {
    lamp = MakeChild("Lamp", root);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    lamp->GetBaseGeom()->SetWorldTransform(identity, ZVec3{5, 40, 3});
    // Attached ahead of the linkage, which looks for a rigid body on its owner when it starts and
    // freezes it.
    if (rigid) Attach<RigidBodyProbe>(lamp, "QRigidBody");
    const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), "PhysicsLinkage");
    auto* event = static_cast<ZPhysicsLinkage*>(entry->Create());
    event->m_Target = GetRefFromGeom(body);
    event->m_BoneName = boneName;
    EXPECT_TRUE(lamp->AttachEvent(event));
    return static_cast<ZPhysicsLinkage*>(AdvanceEventToStage(event, 5, true));
  }
  ZVec3 LampPosition() {
    ZMat3 r;
    ZVec3 p;
    lamp->GetWorldTransform(r, p);
    return p;
  }
  test::TestGeom* lamp = nullptr;
};

TEST_F(PhysicsLinkageTest, ALinkageHangsItsGeomOnTheNamedBone) {
  EXPECT_EQ(Link("NoSuchBone", false), nullptr);
  ZPhysicsLinkage* link = Link(body->GetBoneName(5), false);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->m_nBone, 5);
  EXPECT_TRUE(link->m_LinkFlags & ZPhysicsLinkage::kTargetValid);
  // Where it was stays where it is until the target moves; then it moves with the bone.
  link->OnFrameUpdate();
  EXPECT_NEAR(LampPosition().x, 5.0f, 1e-3f);
  EXPECT_NEAR(LampPosition().y, 40.0f, 1e-3f);
  ZMat3 turn;
  ZMat3::SetIdentity(turn);
  // A quarter turn about y: forward (1,0,0) becomes (0,0,-1).
  turn.row0 = ZVec3{0, 0, -1};
  turn.row2 = ZVec3{1, 0, 0};
  static_cast<ZGEOM*>(body)->GetBaseGeom()->SetWorldTransform(turn, ZVec3{100, 0, 0});
  link->OnFrameUpdate();
  ZVec3 expected;
  // The rows are the turned axes, so (5, 40, 3) becomes 5 x (0, 0, -1) + 40 x (0, 1, 0) + 3 x (1,
  // 0, 0) = (3, 40, -5). With the object at x = 100 the lamp belongs at (103, 40, -5).
  ZMat3::RotateVec(expected, ZVec3{5, 40, 3}, turn);
  EXPECT_NEAR(LampPosition().x, 100.0f + expected.x, 1e-3f);
  EXPECT_NEAR(LampPosition().y, expected.y, 1e-3f);
  EXPECT_NEAR(LampPosition().z, expected.z, 1e-3f);

  // A saved game keeps the offsets: a link that loads them hangs its geom at the same place.
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*link);
  const ZVec3 offset = link->m_vOffsetPosition;
  // The offsets are wiped so that the values checked after loading can only come from the saved
  // bytes.
  link->m_vOffsetPosition = ZVec3{0, 0, 0};
  ZMat3::SetIdentity(link->m_mOffsetRotation);
  ASSERT_TRUE(test::LoadObjectState(*link, saved));
  EXPECT_EQ(link->m_vOffsetPosition.x, offset.x);
  EXPECT_EQ(link->m_vOffsetPosition.y, offset.y);
  link->OnFrameUpdate();
  EXPECT_NEAR(LampPosition().x, 100.0f + expected.x, 1e-3f);
  EXPECT_NEAR(LampPosition().z, expected.z, 1e-3f);
}

TEST_F(PhysicsLinkageTest, ReleaseHandsTheBoneMotionToTheRigidBodyAndFractureElsewhereOnlyDetaches) {
  for (bool ownBone : {true, false}) {
    SCOPED_TRACE(ownBone);
    // The lists are static and still hold the messages of the previous pass, which would upset the
    // counts below.
    RigidBodyProbe::heard.clear();
    RigidBodyProbe::velocities.clear();
    ZPhysicsLinkage* link = Link(body->GetBoneName(5), true);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->m_LinkFlags & ZPhysicsLinkage::kOwnerRigidBody);
    ASSERT_EQ(RigidBodyProbe::heard.size(), 1u);
    EXPECT_EQ(RigidBodyProbe::heard[0], Id("Freeze"));
    ZFractureRecord record;
    record.geom = GetRefFromGeom(body);
    // The linkage hangs on bone 5. A fracture there hands over the bone's motion (Thaw, then
    // SetVelocity with a record); one at bone 6 merely frees the lamp (Thaw, then Activate, with
    // no record).
    record.bone = ownBone ? 5 : 6;
    ZMessagePayload<ZFractureRecord> payload(record);
    Send(link, "Fracture", payload.Handle());
    if (ownBone) {
      ASSERT_EQ(RigidBodyProbe::heard.size(), 3u);
      EXPECT_EQ(RigidBodyProbe::heard[1], Id("Thaw"));
      EXPECT_EQ(RigidBodyProbe::heard[2], Id("SetVelocity"));
      ASSERT_EQ(RigidBodyProbe::velocities.size(), 1u);
      // The bone has not moved: both transforms are the bone's, in world space.
      ZMat3 r;
      ZVec3 p;
      static_cast<ZGEOM*>(body)->GetWorldTransform(r, p);
      // Bone records are in the object's space, so the position is rotated by the object's
      // rotation and then shifted by its position to get the world place.
      const float* records = ZBones::GetBoneMatrices(body->GetBones(), *body);
      ZVec3 bone;
      ZMat3::RotateVec(bone, bone_records::RecordPosition(records, 5), r);
      ZVec3::AddTo(bone, p);
      EXPECT_NEAR(RigidBodyProbe::velocities[0].position.y, bone.y, 1e-3f);
      EXPECT_NEAR(RigidBodyProbe::velocities[0].fallen.y, bone.y, 1e-3f);
    } else {
      ASSERT_EQ(RigidBodyProbe::heard.size(), 3u);
      EXPECT_EQ(RigidBodyProbe::heard[1], Id("Thaw"));
      EXPECT_EQ(RigidBodyProbe::heard[2], Id("Activate"));
      EXPECT_TRUE(RigidBodyProbe::velocities.empty());
    }
    // Released or detached once: it no longer follows nor answers.
    const ZVec3 before = LampPosition();
    static_cast<ZGEOM*>(body)->GetBaseGeom()->SetPosition(ZVec3{50, 0, 0});
    link->OnFrameUpdate();
    // The link has already let go, so this must add nothing: the probe's count stays at the three
    // messages heard so far.
    Send(link, "ReleaseLinkage");
    EXPECT_EQ(LampPosition().x, before.x);
    EXPECT_EQ(RigidBodyProbe::heard.size(), 3u);
    // Back to the origin, so that the second pass places its lamp against the character in the
    // same position as the first.
    static_cast<ZGEOM*>(body)->GetBaseGeom()->SetPosition(ZVec3{0, 0, 0});
  }
}

}  // namespace
}  // namespace vq
