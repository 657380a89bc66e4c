// The engine natives that script modules call through the native table. A module calls a
// slot through a cast to the native's own signature (x86-64 System V):
//   - a geom is its 32-bit ZGEOMREF; a ref that does not resolve, or a geom of the wrong class,
//     makes the native do nothing and answer its neutral result (0, false, -1 or 1e38);
//   - booleans are bytes tested for non-zero; texts are C strings (null allowed);
//   - a vector argument is three floats; a vector result is written through a pointer to three
//     floats that the caller passes first; "pointer" arguments point to three floats;
//   - angles are degrees.
// The functions are declared here so that tests and the table reach them by name.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq::scriptnatives {

using Ref = std::uint32_t;

// --- Cars (ZScriptEngineNativesVehicles.cpp), game natives through the vehicles' hooks
// (ZVehicleHooks); 1 when the geom is a car, else 0.
std::int32_t CarSetTarget(Ref car, float x, float y, float z, bool stop);  // 0: the path's destination
std::int32_t CarSetSpeed(Ref car, float factor);                           // 1: speeds from one factor

// --- Numbers, time, level values, texts (ZScriptEngineNativesMath.cpp)
float RandomUnit();                                    // 648
std::int32_t RandomRange(std::int32_t low, std::int32_t high);  // 649
float GetTimeSeconds();                                // 650
std::int32_t GetLevelValue(const char* name);          // 651
bool SetLevelValue(const char* name, std::int32_t value);  // 652
bool IsFiniteVector(float x, float y, float z);        // 654
void VecMake(ZVec3* out, float x, float y, float z);   // 690, 691
void VecScale(ZVec3* out, float x, float y, float z, float factor);  // 692
void VecAddScaled(ZVec3* out, float ax, float ay, float az, float bx, float by, float bz, float s);  // 693
float VecDistance(float ax, float ay, float az, float bx, float by, float bz);  // 694
void VecSub(ZVec3* out, float ax, float ay, float az, float bx, float by, float bz);  // 695
void VecAdd(ZVec3* out, float ax, float ay, float az, float bx, float by, float bz);  // 696
void VecNegate(ZVec3* v);                              // 697
void VecZero(ZVec3* out);                              // 698
float VecDot(float ax, float ay, float az, float bx, float by, float bz);  // 699
float VecLength(float x, float y, float z);            // 700
float VecNormalize(ZVec3* v);                          // 701
void VecLerp(ZVec3* out, float ax, float ay, float az, float bx, float by, float bz, float t);  // 702
float Sqrt(float value);                               // 703
void VecRotateEulerDegrees(ZVec3* v, float ax, float ay, float az);  // 704
bool IsEmptyText(const char* text);                    // 707

// --- Items and containers (ZScriptEngineNativesItems.cpp), through the character
// framework's item hooks (ZItemHooks); states are ITEMSTATE bits.
void ItemPutDown(Ref item, float x, float y, float z);    // 604
void ItemSetActionEnabled(Ref item, bool on);             // 607
bool ItemSetHolder(Ref holder, Ref item);                 // 608
bool ItemSetHolderFull(Ref holder, Ref character, Ref item);  // 609
Ref ItemGetParentGroup(Ref item);                         // 610
Ref ItemGetHolder(Ref item);                              // 611
void ItemSetState(Ref item, std::int32_t state);          // 612
std::int32_t ItemGetState(Ref item);                      // 613
bool ItemIsHidden(Ref item);                              // 614
bool ItemIsVisible(Ref item);                             // 615
bool IsContainer(Ref geom);                               // 620
void ContainerInsert(Ref item, Ref container);            // 621
void ContainerRemove(Ref item, Ref container);            // 622
bool ContainerHasWeapon(Ref container);                   // 625
bool ContainerHasRealWeapon(Ref container);               // 626
bool ContainerIsEmpty(Ref container);                     // 627 (true unless a container holds something)
bool ItemSetSeeable(Ref item, bool on);                   // 628
bool ContainerContains(Ref container, Ref item);          // 629
Ref ContainerFindByTemplateName(Ref container, const char* name);  // 630
std::int32_t ItemFindAttachBoxAnimation(Ref item, const char* name);  // 632
// Over the game's own items (a game item, container or weapon), through the item hooks.
void ItemClearGameFlags(Ref item);                        // 631
std::int32_t ItemPlayModelAnimation(Ref item, std::int32_t id, std::uint32_t flags, float startFrame,
                                    float endFrame, float speed);  // 633
bool WeaponPlayUseAnimation(Ref weapon);                  // 634
void ItemSetGameFlag(Ref item, bool on);                  // 635
bool ItemGetGameFlag(Ref item);                           // 636
void ItemSetState2(Ref item);                             // 637
void ItemSetState4Then1(Ref item);                        // 638
bool ItemIsCigarOrCigarette(Ref item);                    // 640
bool ItemHasTemplate(Ref item, Ref templ);                // 641
// No geom defines the linked object this writes to: it changes nothing.
void GeomSetLinkedValue(Ref geom, std::int32_t value);    // 643

// --- Hands of characters (ZScriptEngineNativesHands.cpp), through the item hooks.
bool HandsTakeInRightHand(Ref character, Ref item);       // 600
bool HandsTakeInLeftHand(Ref character, Ref item);        // 601
bool HandsReleaseRightItem(Ref character, Ref item);      // 602
bool HandsReleaseLeftItem(Ref character, Ref item);       // 603
Ref HandsGetLeftItem(Ref character);                      // 605
Ref HandsGetRightItem(Ref character);                     // 606
Ref HandsDropRightItem(Ref character);                    // 616
Ref HandsDropRightItemImpact(Ref character);              // 617
Ref HandsDropLeftItem(Ref character);                     // 618
Ref HandsDropLeftItemImpact(Ref character);               // 619
Ref HandsPlaceLeftItem(Ref character, float x, float y, float z);   // 623
Ref HandsPlaceRightItem(Ref character, float x, float y, float z);  // 624

// --- Actors (ZScriptEngineNativesActors.cpp), through the character framework's actor hooks
// (ZActorHooks). Every native tests the class of each geom it is handed, the rows the
// natives' table lists without a test included.
void ActorSetHoldRifleAnimation(Ref actor, std::int32_t id);            // 30
void ActorSetMask2Bit0(Ref actor, bool on);                             // 229
void ActorSetMoveSet(Ref actor, std::int32_t number, std::int32_t preferredCycle);  // 230
void ActorSetPauseMovementDistance(Ref actor, float distance);          // 231
void ActorSetMoveSpeedMultiplier(Ref actor, float multiplier);          // 232
float ActorGetSpeedUnchecked(Ref ignored, Ref actor);                   // 233
void ActorSetMask1Bit14(Ref actor, bool on);                            // 234
std::int32_t ActorWalkTo(Ref actor, float x, float y, float z, float multiplier, std::int32_t moveSet,
                         std::int32_t preferredCycle);                  // 235
std::int32_t ActorWalkToGeom(Ref actor, Ref geom, float multiplier, std::int32_t moveSet,
                             std::int32_t preferredCycle);              // 236
void ActorStopPath(Ref actor);                                          // 237
void ActorSetEndDistance(Ref actor, float distance);                    // 238
void ActorSetPathNotifyNext(Ref actor, float value);                    // 239
void ActorSetMask1Bit18(Ref actor, bool on);                            // 240
void ActorSetMask1Bit13(Ref actor);                                     // 241
void ActorClearMask1Bit13(Ref actor);                                   // 242
void ActorLeavePathFinder(Ref actor);                                   // 243
void ActorSetMask1Bit17(Ref actor);                                     // 244
void ActorClearMask1Bit17(Ref actor);                                   // 245
bool ActorIsRagdollActive(Ref ignored, Ref actor);                      // 246
bool GeomIsDown(Ref character);                                         // 247
bool ActorIsDead(Ref actor);                                            // 248
bool ActorIsAlive(Ref actor);                                           // 249
std::int32_t ActorGetState(Ref actor);                                  // 250
void ActorSetStateAlive(Ref actor);                                     // 251
void ActorSetStateDead(Ref actor);                                      // 252
void ActorSetState3(Ref actor);                                         // 253
void ActorSetStateOff(Ref actor);                                       // 254
void ActorSetHeadTarget(Ref actor, Ref target);                         // 255
Ref ActorGetHeadTarget(Ref actor);                                      // 256
void ActorSetMask1Bit15(Ref actor, bool on);                            // 257
bool ActorGetMask1Bit15(Ref actor);                                     // 258 (true for a non-actor)
void ActorPlaceAtFacing(Ref actor, float px, float py, float pz, float dx, float dy, float dz);  // 259
std::int32_t ActorPlaceAtGeom(Ref actor, Ref geom);                     // 260 (1 when placed)
void ActorSetVisionCone(Ref actor, float degrees);                      // 261
bool ActorIsOnFlaggedContactGeom(Ref actor);                            // 262
void ActorEnablePathMovement(Ref actor, bool on);                       // 263
void ActorSetMask1Bit2(Ref actor, bool on);                             // 264
float ActorGetSpeed(Ref actor);                                         // 265
void ActorSetWalkerState5(Ref actor);                                   // 266
void ActorAttachToGroup(Ref actor, Ref group, Ref place);               // 267
void ActorDetachFromGroup(Ref actor, Ref group);                        // 268
std::int32_t ActorGetMoveSetValue(Ref actor, std::int32_t index);       // 269
void ActorSetMoveSetValue(Ref actor, std::int32_t index, std::int32_t value);  // 270
void ActorSetMaterial(Ref actor, Ref material);                         // 271
void ActorSetBoidWeight(Ref actor, float weight);                       // 272
void ActorSetPoseLayerToGeom(Ref actor, std::int32_t layer, Ref geom, float weight);  // 273
std::int32_t GeomGetUserValue(Ref geom);                                // 274
void GeomSetUserValue(Ref geom, std::int32_t value);                    // 275
std::int32_t CameraActivateClipPlane(Ref object);                       // 276
void CameraDeactivateClipPlane(Ref object);                             // 277
void ActorRotateYaw(Ref actor, float degrees);                          // 278
void ActorSetGameFlag30(Ref actor, bool on);                            // 279 (the game's actor)
void ActorGetPathTarget(ZVec3* out, Ref actor);                         // 712
void ActorReachableToward(ZVec3* out, Ref actor, float x, float y, float z);  // 713
void ActorSetWalkerPosition(Ref actor, float x, float y, float z);      // 714

// --- Animation of linked objects (ZScriptEngineNativesAnim.cpp), through the animation
// framework's hooks (ZAnimationHooks); ids are the object's short animation-slot ids.
void AnimStopAll(Ref object);                                          // 14
void AnimStopUpperBody(Ref object);                                    // 15
std::int32_t AnimFind(Ref object, const char* name);                   // 16
bool AnimIsPlaying(Ref object, std::int32_t id);                       // 17
std::int32_t AnimGetLastFrame(Ref object, std::int32_t id);            // 18
std::int32_t AnimPlay(Ref object, std::int32_t id, std::uint32_t flags, float startFrame, float endFrame,
                      float speed);                                    // 19
// Over the whole animation; bit 15 of the flags plays it mirrored.
bool AnimCheckClearanceFull(Ref object, std::int32_t id, std::uint32_t flags);            // 20
bool AnimCheckClearance(Ref object, std::int32_t id, float startFrame, float endFrame);  // 21
void ActorLookAtGeom(Ref object, Ref target);                                             // 25
// Frames of an animation's events; -1 when it has none such.
std::int32_t AnimFindEvent(Ref object, std::int32_t id, std::int32_t key);                  // 26
std::int32_t AnimGetNthEvent(Ref object, std::int32_t id, std::int32_t key, std::int32_t n);  // 27 (n from 0)
std::int32_t AnimFindNamedEvent(Ref object, std::int32_t id, const char* name);             // 29
// Root motion: a destination window lands the object, over `frames` frames of its root
// animation (below 0: up to its last frame), at the position facing against the direction
// (up (0, 1, 0)).
// Plays the animation, then opens the window; root frames below 0 mean the animation's last
// frame. The play id; 0 when the id has no animation or the play failed.
std::int32_t AnimPlayAt(Ref object, std::int32_t id, float px, float py, float pz, float dx, float dy, float dz,
                        float rootFrames, float startFrame, float endFrame, float speed,
                        std::uint32_t flags);                                                 // 22
std::int32_t AnimAdvanceRootMotion(Ref object, float px, float py, float pz, float dx, float dy, float dz,
                                   float frames);                                             // 23 (0)
// Where the open window lands the object, into `outPosition`; `vector` is negated in place.
// False, with both untouched, when no window is open.
bool AnimGetGroundDestination(Ref object, ZVec3* outPosition, ZVec3* vector);                 // 24
// The animation's whole root displacement taken to world space by the geom; false when the
// id has no animation or the geom does not resolve.
bool AnimGetRootDestination(Ref object, std::int32_t id, Ref geom, ZVec3* out);               // 28
// Distance from the geom's centre to the bone of the linked object it is attached to; 1e38
// when it is not attached to it.
float GeomDistanceToAttachedBone(Ref geom, Ref object);                                       // 485

// --- Geoms, boxes, lists (ZScriptEngineNativesGeom.cpp)
void GeomGetSize(ZVec3* out, Ref geom);                                // 464
void GeomSetPositionXYZ2(Ref geom, float x, float y, float z);         // 465
void GeomGetWorldPosition(ZVec3* out, Ref geom);                       // 466
void GeomWorldToLocal(Ref geom, ZVec3* point);                         // 467
void GeomGetTransform(Ref geom, ZVec3* outPosition, ZVec3* outForward);  // 468
void GeomSetFacing(Ref geom, const ZVec3* position, const ZVec3* direction);  // 469
bool BoxClampPoint(Ref ignored, Ref box, Ref geom, float margin, ZVec3* outPosition, ZVec3* outNormal);  // 470
float GeomDistanceToGeom(Ref a, Ref b);                                // 471
float GeomDistanceToPoint(Ref geom, float x, float y, float z);        // 472
bool GeomHasNamedEvent(Ref geom, const char* className);               // 473
std::uint32_t GeomGetNamedEventHandle(Ref geom, const char* className);  // 474
float GeomBearingTo(Ref geom, Ref target);                             // 475
float GeomHeadingToDirection(Ref geom, float x, float y, float z);     // 476
float GeomRelativeHeading(Ref geom, Ref other);                        // 477
bool GeomCopyWorldTransform(Ref geom, Ref source);                     // 478
bool GeomCopyWorldRotation(Ref geom, Ref source);                      // 479
bool GeomCopyWorldPosition(Ref geom, Ref source);                      // 480
void GeomLocalToWorld(ZVec3* out, Ref geom, float x, float y, float z);  // 481
bool GeomContainsPoint(Ref geom, float x, float y, float z);           // 482
bool GeomIsFlag1000(Ref geom);                                         // 483
std::uint32_t GeomGetClassIdBits(Ref geom);                            // 484
void GeomDisableChecked(Ref geom);                                     // 486
void GeomEnableChecked(Ref geom);                                      // 487
void GeomSetHidden(Ref geom, bool hidden);                             // 488
void GeomSetPositionXYZ(Ref geom, float x, float y, float z);          // 655
void GeomSetPosition(Ref geom, float x, float y, float z);             // 656
void GeomGetPosition(ZVec3* out, Ref geom);                            // 657
// Up to `capacity` refs of the geoms whose collision touches the box (a ZBoxPrimitive) in
// the scene's collision world; 0 for a non-box or a capacity of 0 or less.
std::int32_t BoxCollectGeoms(Ref box, Ref* out, std::int32_t capacity, std::uint32_t flagA,
                             std::uint32_t flagB);                     // 658
// Up to `capacity` refs of the game's script collection list (ZGameData::GetScriptCollectList)
// whose world positions lie in the box; 0 for a non-box, a capacity of 0 or less, or no list.
std::int32_t BoxCollectFromGameList(Ref box, Ref* out, std::int32_t capacity);  // 659
bool IsBoxPrimitive(Ref geom);                                         // 660
bool BoxContainsPoint(Ref box, float x, float y, float z);             // 661
void GeomGetRandomPoint(ZVec3* out, Ref geom);                         // 662
void BoxSetSize(Ref box, float x, float y, float z);                   // 663
bool GeomHasEvent(Ref geom, const char* className);                    // 664
std::uint32_t GeomGetEventHandle(Ref geom, const char* className);     // 665
float GeomDistance(Ref a, Ref b);                                      // 666
float ActorDistanceToPoint(Ref geom, float x, float y, float z);       // 667
float GeomHorizontalDistance(Ref geom, float x, float y, float z);     // 668
void GeomDisable(Ref geom);                                            // 670
void GeomEnable(Ref geom);                                             // 671
Ref GeomGetParentGroup(Ref geom);                                      // 673
bool GroupIsDeleteHidden(Ref group);                                   // 674
bool GeomIsGround(Ref geom);                                           // 675
bool GeomNameEquals(Ref geom, const char* name);                       // 705
bool GeomNameContains(Ref geom, const char* text);                     // 706
Ref ListGetRandom(Ref list);                                           // 581
std::int32_t ListGetCount(Ref list);                                   // 582
Ref ListGetAt(Ref list, std::int32_t index);                           // 583
std::int32_t ListIndexOf(Ref list, Ref member);                        // 584
bool ListContains(Ref list, Ref member);                               // 585
void ListAdd(Ref list, Ref member);                                    // 586
void ListRemove(Ref list, Ref member);                                 // 587
void ListClear(Ref list);                                              // 588
void ListSendToAll(Ref list, std::uint32_t message);                   // 589
void GeomPairNoOp(Ref a, Ref b);                                       // 592
std::int32_t GeomPairReturnZero(Ref a, Ref b);                         // 594
bool IndexIsNotMinusOne(std::int32_t index, Ref a, Ref b);             // 596
std::int32_t DebugTextAtGeom(Ref geom, std::int32_t ignored, std::int32_t value, const char* format, ...);  // 597

// --- Messages that answer (ZScriptEngineNativesMessages.cpp). Each registers its message
// name with the scene, sends it to the geom (ZGEOM::HandleMessage, no sender) with its record
// as a payload (ZMessagePayload) and returns what the receiver left in the record's answer.
struct ZFriskAccessDeniedRecord {  // "FriskAccessDenied"
  std::int32_t value = 0;
  mutable std::int32_t result = 0;  // the receiver's answer
};
struct ZDoorStatusRecord {  // "DoorStatus"
  mutable std::int32_t status = -1;  // the receiver's answer
};
struct ZPhysicsReleaseRecord {  // "Release"
  std::uint32_t zero[3] = {0, 0, 0};
  std::int32_t a = 0, b = 0, c = 0, d = 0;
};
struct ZPhysicsVelocityRecord {  // "SetVelocity"
  ZMat3 rotation;  // from the angles about x, y and z (degrees), as VecRotateEulerDegrees turns
  ZVec3 velocity{0.0f, 0.0f, 0.0f};
};
std::int32_t SendFriskAccessDenied(Ref geom, std::int32_t value);      // 669 (0 unresolved)
std::int32_t QueryDoorStatus(Ref geom);                                // 672 (-1 unresolved)
bool PhysicsRelease(Ref geom, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);  // 598
bool PhysicsSetVelocity(Ref geom, float ax, float ay, float az, float vx, float vy, float vz);  // 599

// --- Sounds and the level's resources (ZScriptEngineNativesSound.cpp). Sound instance ids are
// the geoms' sound engine's (ZGeomSoundEngine); without one nothing is made and every instance
// reads 0. Resources are the open scene database's resource collection, found by path.
bool HasResource(const char* name);                                    // 653
std::uint32_t SoundCreate(std::int32_t soundId);                       // 679
// The geom's parent group plays the sound at the geom's place in it.
std::uint32_t GeomPlaySound(Ref geom, std::int32_t soundId);           // 680
// An instance of the sound the named resource's object names; 0 without such a resource.
std::uint32_t SoundCreateByName(const char* name);                     // 681
std::uint32_t ResourceGetObject(const char* name);                     // 682 (0 when absent)
void SoundAddStopNotify(Ref geom, std::uint32_t instance);             // 683
float SoundGetPlayTime(std::uint32_t instance);                        // 684 (seconds)
float SoundGetValue(std::uint32_t instance);                           // 685
// Releases the instance and returns it to the engine; 1 when there was one, else 0.
std::int32_t SoundRelease(std::uint32_t instance);                     // 686
// The value's whole part, clamped to 0 to 100 (a value that is not a number: 0).
void SoundSetPercent(std::uint32_t instance, float percent);           // 687
std::uint32_t SoundObjectGetInstance(Ref soundGeom);                   // 688 (0 for other geoms)
void SoundSetFlag2(std::uint32_t instance, bool on);                   // 689 (bit 0x2 of the flags)

// --- Rooms (ZScriptEngineNativesRooms.cpp). A geom's room is ZBaseGeom::GetRoom.
Ref GeomGetRoom(Ref geom);                                             // 489
// The first word of the room's block; 0 when the geom, its room or the block is missing.
std::int32_t GeomGetRoomValue(Ref ignored, Ref geom);                  // 490
bool RoomSetValue(Ref room, std::int32_t value);                       // 676 (false for a non-room)
std::int32_t RoomGetValue(Ref room);                                   // 677 (-1 for a non-room)
bool GeomRoomFlagIs1(Ref geom);                                        // 678

// --- Navigation (ZScriptEngineNativesNav.cpp), through the scene's path service
// (GetPathService); without one nothing is on the areas and nothing is blocked.
bool NavIsOnMesh(float x, float y, float z);                           // 708
bool NavIsOnMesh2(float x, float y, float z);                          // 709
// The point at angle (2π / count + π) × index on the circle, at 0.9 of the way that can be
// walked towards it when something blocks it; the centre for a count of 0 or less.
void NavPointOnCircle(ZVec3* out, float cx, float cy, float cz, float radius, std::int32_t count,
                      std::int32_t index);                             // 710
void NavRandomPointOnCircle(ZVec3* out, float cx, float cy, float cz, float radius);  // 711
bool NavIsBlocked(float fromX, float fromY, float fromZ, float toX, float toY, float toZ);  // 715

}  // namespace vq::scriptnatives
