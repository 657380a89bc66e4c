// A group's membership in a saved game: "REFs" (the children's references in list order),
// the geom's own fields, then each child as an object under its name.
#include <vector>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/serializerlib/ISerializerStream.h"

namespace vq {

static ZSerializerKey s_GroupREFs("REFs");

void ZGROUP::Exchange(ISerializerStream* stream, bool writing) {
  if (writing) {
    std::vector<std::uint32_t> refs;
    std::vector<ZBaseGeom*> children;
    for (ZBaseGeom* c = m_pFirstChild; c; c = c->GetNextSibling()) {
      VQ_ASSERT_MSG(!c->m_pGeom || c->m_pGeom->GetBaseGeom() == c, "a child whose geom is not its record's");
      refs.push_back(c->GetRef());
      children.push_back(c);
    }
    std::int32_t count = std::int32_t(refs.size());
    stream->SerializeCount(s_GroupREFs.Id(stream), count);
    SerializeU32Array(stream, s_GroupREFs.Id(stream), refs.data(), count);
    ZGEOM::Exchange(stream, true);
    for (ZBaseGeom* c : children) {
      if (!c->m_pGeom) continue;
      stream->BeginField(stream->GetKeyId(c->GetDisplayName()), kFieldObject);
      stream->SerializeObject(*c->m_pGeom);
      stream->EndField(kFieldObject);
    }
    return;
  }
  std::int32_t count = 0;
  stream->SerializeCount(s_GroupREFs.Id(stream), count);
  if (count < 0 || std::uint32_t(count) > GetGeomBuffer().RecordCapacity() || stream->HasError()) {
    Log("Scene state: the child count of \"%s\" is damaged (%d); the load fails",
        m_pBaseGeom->GetDisplayName(), count);
    GetGeomBuffer().MarkLoadDamaged();
    return;
  }
  std::vector<std::uint32_t> refs(std::size_t(count), 0);
  SerializeU32Array(stream, s_GroupREFs.Id(stream), refs.data(), count);
  // Children the save does not list leave the group.
  std::vector<ZBaseGeom*> leaving;
  for (ZBaseGeom* c = m_pFirstChild; c; c = c->GetNextSibling()) {
    const ZGEOMREF ref = c->GetRef();
    bool listed = false;
    for (std::uint32_t r : refs) listed = listed || r == ref;
    if (!listed) leaving.push_back(c);
  }
  for (ZBaseGeom* c : leaving) RemoveChild(c, false);
  ZGEOM::Exchange(stream, false);
  for (std::uint32_t ref : refs) {
    ZBaseGeom* record = ref ? GetBaseGeomFromRef(ref) : nullptr;
    if (!record) {
      Log("Scene state: \"%s\" lists a child that is not in the scene (%u); the load fails",
          m_pBaseGeom->GetDisplayName(), ref);
      GetGeomBuffer().MarkLoadDamaged();
      stream->SkipItem();
      continue;
    }
    // A record without geom (a plain static object of the scene data) is a listed member
    // like any other, but has no state of its own in the save: no object field to read.
    const bool hasState = record->m_pGeom != nullptr;
    // Once the load is known to fail, the rest of the tree is not restored.
    if (!GetGeomBuffer().LastLoadSucceeded()) {
      if (hasState) stream->SkipItem();
      continue;
    }
    if (record->m_pParent != m_pBaseGeom) {
      // A record under a dynamic group is owned, never dynamic itself. Clearing the flag
      // through ChangeFlags takes the record out of its rooms and their dynamic lists first;
      // a bare clear left it listed there, and its room list id taken for an owner number.
      if ((record->m_Flags & kGeomDynamic) && m_pBaseGeom->IsDynamicOrOwned()) {
        record->ChangeFlags(0, kGeomDynamic);
        if (GetBaseGeomFromRef(ref) != record) {
          if (hasState) stream->SkipItem();
          continue;
        }
      }
      if (!AddChild(record, 1)) {
        if (hasState) stream->SkipItem();
        continue;
      }
    }
    if (!hasState) continue;
    stream->BeginField(stream->GetKeyId(record->GetDisplayName()), kFieldObject);
    stream->SerializeObject(*record->m_pGeom);
    stream->EndField(kFieldObject);
  }
}

}  // namespace vq
