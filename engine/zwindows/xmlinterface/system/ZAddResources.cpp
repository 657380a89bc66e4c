/*
 * Moves view templates from the groups below the event's owner into the groups of the same name in
 * the level's resource group. OnStage1 finds the resource group through a level variable, gathers
 * the owner's child groups, pairs each with its target by name and hands the children over. Both
 * event classes share this path and differ just in whether an unusable resource group is logged.
 */
#include "engine/zwindows/xmlinterface/system/ZAddResources.h"

#include <cstring>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

VQ_ROUTINE_CLASS(ZAddResourcesFrontend, ZGROUP, ZAddResourcesFrontend, 0, 0);
VQ_ROUTINE_CLASS(ZAddResourcesBriefing, ZGROUP, ZAddResourcesBriefing, 0, 0);

// Does nothing itself; a call from another file gives the linker a reason to bring in this object
// file.
void LinkAddResources() {}

namespace {

ZGROUP* AsGroup(ZGEOM* geom) { return geom && geom->IsKindOf<ZGROUP>() ? static_cast<ZGROUP*>(geom) : nullptr; }

// The first direct child of that exact name ("<NONAME>" names an unnamed one), or null.
ZGEOM* FindDirectChild(const ZGROUP* group, const char* name) {
  for (ZBaseGeom* child = group->GetFirstChild(); child; child = child->GetNextSibling())
    if (std::strcmp(child->GetDisplayName(), name) == 0) return child->GetGeom();
  return nullptr;
}

}  // namespace

void ZAddResourcesBase::OnStage1() {
  ZGROUP* own = GetOwnerGeom();
  if (!own) return;
  const char* className = GetClassName() ? GetClassName() : "AddResources";
  ZSceneServices* scene = FindSceneServices();
  std::int32_t ref = 0;
  // A missing scene, or a level without the variable, ends as a null geom and is treated like a
  // missing group.
  ZGEOM* geom = scene && scene->FindLevelInt("rResourceGroup", ref) ? GetGeomFromRef(ZGEOMREF(ref)) : nullptr;
  ZGROUP* resources = AsGroup(geom);
  if (!resources) {
    if (RequiresResourceGroup())
      Log("%s on %s: the menu's resource group \"rResourceGroup\" is %s; nothing is moved", className, own->GetName(),
          geom ? "not a group" : "missing");
    return;
  }
  // Children are collected before they move: moving changes the sibling chains walked.
  std::vector<ZGROUP*> sources;
  // Children that are not groups are left where they are.
  for (ZBaseGeom* child = own->GetFirstChild(); child; child = child->GetNextSibling())
    if (ZGROUP* group = AsGroup(child->GetGeom())) sources.push_back(group);
  for (ZGROUP* source : sources) {
    const char* name = source->GetBaseGeom()->GetDisplayName();
    // The first child of that name decides: if it is not a group, a later group of the same name
    // is not tried.
    ZGEOM* targetGeom = FindDirectChild(resources, name);
    ZGROUP* target = AsGroup(targetGeom);
    if (!target) {
      Log("%s on %s: the resource group has no group \"%s\"%s; its resources stay", className, own->GetName(), name,
          targetGeom ? " (a geom of that name is no group)" : "");
      continue;
    }
    // The source group itself stays under the owner, just without its children. Two sources of the
    // same name fill the same target.
    std::vector<ZBaseGeom*> moving;
    for (ZBaseGeom* child = source->GetFirstChild(); child; child = child->GetNextSibling()) moving.push_back(child);
    for (ZBaseGeom* record : moving) target->AddChild(record, 0);
  }
}

}  // namespace vq
