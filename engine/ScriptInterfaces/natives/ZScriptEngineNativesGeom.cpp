// Script natives over geoms: positions, transforms, distances, names, events, enabling and
// hiding, groups, box primitives and lists. Every native resolves its refs first and answers
// its neutral result when one does not resolve or names a geom of the wrong class.
#include <cmath>
#include <cstdarg>

#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/ScriptInterfaces/natives/ZScriptNativeRefs.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/kinds/ZBoxPrimitive.h"
#include "engine/geomsbase/services/ZActorHooks.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq::scriptnatives {

namespace nativesgeom {

// The distance natives answer this when a ref does not resolve, so a script asking whether
// something is near gets "no" for a missing geom, where an answer of 0 would mean "right here".
constexpr float kFar = 1e38f;

// A script may call a native while no scene is loaded: that ref resolves to nothing.
ZVec3 WorldPositionOf(const ZGEOM& geom) {
  ZVec3 position;
  geom.GetWorldPosition(position);
  return position;
}

const char* NameOf(const ZGEOM& geom) { return geom.GetBaseGeom()->GetDisplayName(); }

// A world point in the geom's own space, tested against the geom with a sphere of radius 0.
bool ContainsWorldPoint(ZGEOM& geom, const ZVec3& worldPoint) {
  // WorldToLocalPoint rewrites its argument in place, so the conversion works on a copy and the
  // caller's point stays in world space.
  ZVec3 local = worldPoint;
  geom.GetBaseGeom()->WorldToLocalPoint(local);
  return geom.IntersectsSphere(local, 0.0f);
}

void SetWorldPositionOf(Ref ref, float x, float y, float z) {
  if (ZGEOM* geom = ResolveNativeRef(ref)) geom->SetWorldPosition(ZVec3{x, y, z});
}

// An unresolved ref writes the origin, which a script cannot tell from a geom that really stands
// there. A null `out` is the one case where nothing is written.
void WorldPositionInto(ZVec3* out, Ref ref) {
  if (!out) return;
  const ZGEOM* geom = ResolveNativeRef(ref);
  *out = geom ? WorldPositionOf(*geom) : ZVec3{0.0f, 0.0f, 0.0f};
}

// Shared lookup of the four event natives. An unresolved ref, a null name and a geom without such
// an event all end as null, which the callers turn into false or handle 0.
ZEventBase* FindEvent(Ref ref, const char* className) {
  ZGEOM* geom = ResolveNativeRef(ref);
  return geom && className ? geom->GetEventByName(className) : nullptr;
}

}  // namespace nativesgeom

using namespace nativesgeom;

void GeomGetSize(ZVec3* out, Ref geom) {
  if (!out) return;
  const ZGEOM* g = ResolveNativeRef(geom);
  *out = g ? g->GetBaseGeom()->GetSize() : ZVec3{0.0f, 0.0f, 0.0f};
}

// The three position setters differ in name only: each sets the absolute world position through
// SetWorldPositionOf, and an unresolved ref moves nothing.
void GeomSetPositionXYZ2(Ref geom, float x, float y, float z) { SetWorldPositionOf(geom, x, y, z); }
void GeomSetPositionXYZ(Ref geom, float x, float y, float z) { SetWorldPositionOf(geom, x, y, z); }
void GeomSetPosition(Ref geom, float x, float y, float z) { SetWorldPositionOf(geom, x, y, z); }
void GeomGetWorldPosition(ZVec3* out, Ref geom) { WorldPositionInto(out, geom); }
void GeomGetPosition(ZVec3* out, Ref geom) { WorldPositionInto(out, geom); }

// The point is converted in place. When the ref does not resolve it keeps its world coordinates,
// and nothing tells the script so.
void GeomWorldToLocal(Ref geom, ZVec3* point) {
  if (!point) return;
  if (const ZGEOM* g = ResolveNativeRef(geom)) g->GetBaseGeom()->WorldToLocalPoint(*point);
}

void GeomGetTransform(Ref geom, ZVec3* outPosition, ZVec3* outForward) {
  // Both outputs are required: with either one null, the other is left unwritten too.
  if (!outPosition || !outForward) return;
  const ZGEOM* g = ResolveNativeRef(geom);
  // The fallback forward is +z rather than zero, so a script that scales or normalizes it still
  // has a unit vector to work with.
  if (!g) {
    *outPosition = ZVec3{0.0f, 0.0f, 0.0f};
    *outForward = ZVec3{0.0f, 0.0f, 1.0f};
    return;
  }
  ZMat3 rotation;
  // The position goes straight into the caller's vector. The rotation is needed only for its first
  // row, which is handed out as the forward.
  g->GetWorldTransform(rotation, *outPosition);
  *outForward = rotation.row0;
}

// An actor keeps its own placement (its walker and its gait place it): it is left alone.
void GeomSetFacing(Ref geom, const ZVec3* position, const ZVec3* direction) {
  ZGEOM* g = ResolveNativeRef(geom);
  if (!g || !position || !direction || GetActorHooks().IsActor(g)) return;
  const ZVec3 up{0.0f, 1.0f, 0.0f};
  ZMat3 rotation;
  // Facing is built from the direction with +y as up, then written together with the position. A
  // script that only wants to turn a geom must therefore pass the geom's current position as well.
  ZMat3::SetFromDirection(rotation, direction, &up);
  g->SetWorldTransform(rotation, *position);
}

bool BoxClampPoint(Ref /*ignored*/, Ref box, Ref geom, float margin, ZVec3* outPosition, ZVec3* outNormal) {
  ZBoxPrimitive* b = NativeRefAs<ZBoxPrimitive>(box);
  const ZGEOM* g = ResolveNativeRef(geom);
  // When this answers false the two outputs have not been touched, so a script must not read them
  // without looking at the result.
  if (!b || !g || !outPosition || !outNormal) return false;
  ZVec3 local = WorldPositionOf(*g);
  // ClampToBox is given the point in the box's own space, so the geom's world position is
  // converted first. Only that position counts here, not the geom's extent.
  b->GetBaseGeom()->WorldToLocalPoint(local);
  return b->ClampToBox(local, margin, *outPosition, *outNormal);
}

// Leaves the measuring to the geom's own DistanceToGeom, whereas GeomDistance takes the straight
// line between the two world positions.
float GeomDistanceToGeom(Ref a, Ref b) {
  const ZGEOM* ga = ResolveNativeRef(a);
  const ZGEOM* gb = ResolveNativeRef(b);
  return ga && gb ? ga->DistanceToGeom(gb) : kFar;
}

float GeomDistanceToPoint(Ref geom, float x, float y, float z) {
  const ZGEOM* g = ResolveNativeRef(geom);
  return g ? g->DistanceToPoint(ZVec3{x, y, z}) : kFar;
}

bool GeomHasNamedEvent(Ref geom, const char* className) { return FindEvent(geom, className) != nullptr; }
bool GeomHasEvent(Ref geom, const char* className) { return FindEvent(geom, className) != nullptr; }

std::uint32_t GeomGetNamedEventHandle(Ref geom, const char* className) {
  const ZEventBase* event = FindEvent(geom, className);
  // Handle 0 stands for "no such event".
  return event ? event->GetRef() : 0;
}

std::uint32_t GeomGetEventHandle(Ref geom, const char* className) {
  const ZEventBase* event = FindEvent(geom, className);
  return event ? event->GetRef() : 0;
}

float GeomBearingTo(Ref geom, Ref target) {
  const ZGEOM* g = ResolveNativeRef(geom);
  // The target is resolved here only to check that it still exists, as GetBearingToRef takes the
  // ref itself.
  return g && ResolveNativeRef(target) ? g->GetBearingToRef(target) : 0.0f;
}

float GeomHeadingToDirection(Ref geom, float x, float y, float z) {
  const ZGEOM* g = ResolveNativeRef(geom);
  return g ? g->GetHeadingTo(ZVec3{x, y, z}) : 0.0f;
}

float GeomRelativeHeading(Ref geom, Ref other) {
  const ZGEOM* g = ResolveNativeRef(geom);
  // Unlike in GeomBearingTo, the other ref is passed on without being checked first.
  return g ? g->GetRelativeHeading(other) : 0.0f;
}

// Gives `geom` the world rotation and/or position of `source`, keeping its own for the rest.
static bool CopyWorldParts(Ref geom, Ref source, bool rotation, bool position) {
  ZGEOM* g = ResolveNativeRef(geom);
  const ZGEOM* s = ResolveNativeRef(source);
  if (!g || !s) return false;
  ZMat3 sourceRotation, ownRotation;
  ZVec3 sourcePosition, ownPosition;
  // Both transforms are read before the single write. The part that is not asked for is written
  // back from the geom's own values, so a copy of the position alone keeps the geom's rotation.
  s->GetWorldTransform(sourceRotation, sourcePosition);
  g->GetWorldTransform(ownRotation, ownPosition);
  g->SetWorldTransform(rotation ? sourceRotation : ownRotation, position ? sourcePosition : ownPosition);
  return true;
}

bool GeomCopyWorldTransform(Ref geom, Ref source) { return CopyWorldParts(geom, source, true, true); }
bool GeomCopyWorldRotation(Ref geom, Ref source) { return CopyWorldParts(geom, source, true, false); }
bool GeomCopyWorldPosition(Ref geom, Ref source) { return CopyWorldParts(geom, source, false, true); }

void GeomLocalToWorld(ZVec3* out, Ref geom, float x, float y, float z) {
  if (!out) return;
  *out = ZVec3{x, y, z};
  // With an unresolved ref the local point comes back unchanged, as if the geom sat unrotated at
  // the origin.
  if (const ZGEOM* g = ResolveNativeRef(geom)) g->GetBaseGeom()->LocalToWorldPoint(*out);
}

bool GeomContainsPoint(Ref geom, float x, float y, float z) {
  ZGEOM* g = ResolveNativeRef(geom);
  return g && ContainsWorldPoint(*g, ZVec3{x, y, z});
}

bool GeomIsFlag1000(Ref geom) {
  const ZGEOM* g = ResolveNativeRef(geom);
  return g && (g->GetBaseGeom()->GetFlags() & 0x1000u) != 0;
}

std::uint32_t GeomGetClassIdBits(Ref geom) {
  const ZGEOM* g = ResolveNativeRef(geom);
  return g ? g->GetClassIdBits() : 0;
}

// Makes the same single call as GeomDisable, for groups too: there is no counterpart here to the
// subtree branch of GeomEnableChecked.
void GeomDisableChecked(Ref geom) {
  if (ZGEOM* g = ResolveNativeRef(geom)) g->Disable();
}

void GeomEnableChecked(Ref geom) {
  ZGEOM* g = ResolveNativeRef(geom);
  if (!g) return;
  // The kind test has to come before the static_cast. A group is enabled through EnableSubtree
  // here, while GeomEnable calls plain Enable whatever the kind.
  if (g->IsKindOf<ZGROUP>())
    static_cast<ZGROUP*>(g)->EnableSubtree();
  else
    g->Enable();
}

// A stale ref from a script does nothing rather than reach a geom that has gone.
void GeomDisable(Ref geom) {
  if (ZGEOM* g = ResolveNativeRef(geom)) g->Disable();
}

void GeomEnable(Ref geom) {
  if (ZGEOM* g = ResolveNativeRef(geom)) g->Enable();
}

void GeomSetHidden(Ref geom, bool hidden) {
  if (ZGEOM* g = ResolveNativeRef(geom)) g->SetHidden(hidden);
}

bool IsBoxPrimitive(Ref geom) { return NativeRefAs<ZBoxPrimitive>(geom) != nullptr; }

std::int32_t BoxCollectGeoms(Ref box, Ref* out, std::int32_t capacity, std::uint32_t flagA, std::uint32_t /*flagB*/) {
  ZBoxPrimitive* b = NativeRefAs<ZBoxPrimitive>(box);
  // Room for nothing collects nothing, like the game list's collection.
  if (!b || !out || capacity <= 0) return 0;
  ZMat3 rotation;
  ZVec3 centre;
  // The query uses the box's world rotation as well as its centre, so a turned box collects along
  // its turned sides.
  b->GetWorldTransform(rotation, centre);
  // The scene's query words: every kind (255), the script's first flag as the mask (the
  // second is a word the query ignores), and 1. The collision world gives the references of
  // the records' geoms.
  const int count =
      GetCollisionWorld().CollectGeomsInBox(out, capacity, 255, rotation, centre, b->GetHalfSize(), flagA, 1);
  // The answer never exceeds the capacity, so a script can loop up to it within its own array: a
  // count of 11 with a capacity of 8 is answered as 8.
  return count < capacity ? count : capacity;
}

std::int32_t BoxCollectFromGameList(Ref box, Ref* out, std::int32_t capacity) {
  ZBoxPrimitive* b = NativeRefAs<ZBoxPrimitive>(box);
  // The list belongs to the game data, and either may be absent; the native then collects nothing.
  REFTAB* list = g_pGameData ? g_pGameData->GetScriptCollectList() : nullptr;
  if (!b || !out || capacity <= 0 || !list) return 0;
  std::int32_t count = 0;
  // Members are taken in list order and the walk stops once `out` is full, so with too small a
  // capacity the later members are the ones left out.
  for (int i = 0, n = list->GetCount(); i < n && count < capacity; ++i) {
    const Ref member = Ref(list->GetAt(i));
    const ZGEOM* geom = ResolveNativeRef(member);
    // A member counts as inside when its world position is; its size plays no part. Refs that no
    // longer resolve are skipped and take no slot in `out`.
    if (geom && ContainsWorldPoint(*b, WorldPositionOf(*geom))) out[count++] = member;
  }
  return count;
}

bool BoxContainsPoint(Ref box, float x, float y, float z) {
  ZBoxPrimitive* b = NativeRefAs<ZBoxPrimitive>(box);
  return b && ContainsWorldPoint(*b, ZVec3{x, y, z});
}

// Only a box has random points. Another kind of geom answers its own world position, and an
// unresolved ref answers the origin.
void GeomGetRandomPoint(ZVec3* out, Ref geom) {
  if (!out) return;
  if (ZBoxPrimitive* box = NativeRefAs<ZBoxPrimitive>(geom)) {
    box->RandomPoint(*out);
    return;
  }
  WorldPositionInto(out, geom);
}

void BoxSetSize(Ref box, float x, float y, float z) {
  if (ZBoxPrimitive* b = NativeRefAs<ZBoxPrimitive>(box)) {
    // The values are half sizes, so 1, 2, 3 makes a box of 2 by 4 by 6. The bounds are updated
    // after the new size is in place.
    b->SetHalfSize(ZVec3{x, y, z});
    b->UpdateBounds();
  }
}

float GeomDistance(Ref a, Ref b) {
  const ZGEOM* ga = ResolveNativeRef(a);
  const ZGEOM* gb = ResolveNativeRef(b);
  return ga && gb ? ZVec3::Distance(WorldPositionOf(*ga), WorldPositionOf(*gb)) : kFar;
}

// An actor whose walker is moving is measured without the walker's avoidance offset.
float ActorDistanceToPoint(Ref geom, float x, float y, float z) {
  ZGEOM* g = ResolveNativeRef(geom);
  if (!g) return kFar;
  ZVec3 position = WorldPositionOf(*g);
  float offsetX = 0.0f, offsetZ = 0.0f;
  // The offset lies in the ground plane, so only x and z are corrected: at x 10.5 with an offset
  // of 0.5 the actor is measured from x 10. When the hook answers false the position is used as it
  // is.
  if (GetActorHooks().GetMovingWalkerOffset(g, offsetX, offsetZ)) {
    position.x -= offsetX;
    position.z -= offsetZ;
  }
  return ZVec3::Distance(position, ZVec3{x, y, z});
}

float GeomHorizontalDistance(Ref geom, float x, float y, float z) {
  const ZGEOM* g = ResolveNativeRef(geom);
  if (!g) return kFar;
  ZVec3 position = WorldPositionOf(*g);
  // Taking the point's height makes the vertical difference zero. A geom at (3, 7, 4) is thus 5
  // away from (0, 0, 0), whatever its y.
  position.y = y;
  return ZVec3::Distance(position, ZVec3{x, y, z});
}

Ref GeomGetParentGroup(Ref geom) {
  const ZGEOM* g = ResolveNativeRef(geom);
  return g ? GetRefFromGeom(g->GetBaseGeom()->GetParentGroup()) : 0;
}

// True only if the group has a geom at the path "Delete" and that geom carries the hidden flag. A
// group without one answers false, just like a ref that is no group.
bool GroupIsDeleteHidden(Ref group) {
  ZGROUP* g = NativeRefAs<ZGROUP>(group);
  const ZGEOM* child = g ? g->FindByPath("Delete") : nullptr;
  return child && (child->GetBaseGeom()->GetFlags() & kGeomHidden) != 0;
}

bool GeomIsGround(Ref geom) {
  const ZGEOM* g = ResolveNativeRef(geom);
  // WildcardCompare answers 0 for a match, like a string compare, so this accepts a name with
  // "Ground" anywhere in it.
  return g && WildcardCompare(NameOf(*g), "*Ground*") == 0;
}

bool GeomNameEquals(Ref geom, const char* name) {
  const ZGEOM* g = ResolveNativeRef(geom);
  return g && name && CompareNoCase(NameOf(*g), name) == 0;
}

bool GeomNameContains(Ref geom, const char* text) {
  const ZGEOM* g = ResolveNativeRef(geom);
  // The argument order matters: the text looked for goes first, the geom's name second.
  return g && text && FindNoCase(text, NameOf(*g)) != nullptr;
}

Ref ListGetRandom(Ref list) {
  const ZLIST* l = NativeRefAs<ZLIST>(list);
  const int count = l ? l->GetCount() : 0;
  // An empty list must leave here, since the remainder below would otherwise divide by zero.
  if (count <= 0 || !g_pSys) return 0;
  // The remainder brings the draw into 0 to count - 1: a draw of 10 over 3 members picks index 1.
  return l->GetRefAt(g_pSys->Random15(__FILE__, __LINE__) % count);
}

std::int32_t ListGetCount(Ref list) {
  const ZLIST* l = NativeRefAs<ZLIST>(list);
  return l ? l->GetCount() : 0;
}

Ref ListGetAt(Ref list, std::int32_t index) {
  const ZLIST* l = NativeRefAs<ZLIST>(list);
  // Valid indexes run from 0 to count - 1; a negative index or the count itself answers ref 0.
  return l && index >= 0 && index < l->GetCount() ? l->GetRefAt(index) : 0;
}

// Answers the first position when a member is listed more than once, and -1 both for an absent
// member and for a ref that is no list.
std::int32_t ListIndexOf(Ref list, Ref member) {
  const ZLIST* l = NativeRefAs<ZLIST>(list);
  if (!l) return -1;
  for (int i = 0, n = l->GetCount(); i < n; ++i)
    if (l->GetRefAt(i) == member) return i;
  return -1;
}

bool ListContains(Ref list, Ref member) {
  // A list or member that does not resolve answers true, so a script that adds whatever is missing
  // does not go on to add a dead ref.
  if (!NativeRefAs<ZLIST>(list) || !ResolveNativeRef(member)) return true;
  return ListIndexOf(list, member) != -1;
}

void ListAdd(Ref list, Ref member) {
  // The member ref is handed to the list without being resolved, so checking it is up to the
  // caller.
  if (ZLIST* l = NativeRefAs<ZLIST>(list)) l->AddRef(member);
}

void ListRemove(Ref list, Ref member) {
  if (ZLIST* l = NativeRefAs<ZLIST>(list)) l->RemoveRef(member);
}

void ListClear(Ref list) {
  ZLIST* l = NativeRefAs<ZLIST>(list);
  if (!l) return;
  // Counting down takes the last entry each time, so the indexes still to come do not shift under
  // the loop.
  for (int i = l->GetCount() - 1; i >= 0; --i) l->RemoveRef(l->GetRefAt(i));
}

void ListSendToAll(Ref list, std::uint32_t message) {
  if (ZLIST* l = NativeRefAs<ZLIST>(list)) l->SendToAll(message, 0);
}

// The positions these read are not used: the natives need only answer.
void GeomPairNoOp(Ref, Ref) {}
std::int32_t GeomPairReturnZero(Ref, Ref) { return 0; }
// Only -1 fails this test: 0 and other negative values such as -2 pass.
bool IndexIsNotMinusOne(std::int32_t index, Ref, Ref) { return index != -1; }

// The print service shows nothing, so the text is not formatted: a script's format string
// never meets its arguments.
std::int32_t DebugTextAtGeom(Ref, std::int32_t, std::int32_t value, const char*, ...) { return value; }

}  // namespace vq::scriptnatives
