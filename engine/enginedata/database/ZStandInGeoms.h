// Stand-ins for geom classes whose code has not landed yet (rooms, standard objects, cameras,
// lights and the rest that the class table only names). A scene that uses such a class still
// loads whole: its geom is a plain geom, or a plain group for a group class, that answers
// with the class it stands in for (name, constant, class id), so the tree, the class tests
// and the paths come out as the scene describes them. A class whose code lands has its own
// create function and is never stood in for; this file then shrinks to nothing.
#pragma once

namespace vq {

struct ZGeomClassRegistry;

// Gives every registered class without a create function a stand-in create function and
// object size, but for ZGEOM, ZLIGHT and the abstract classes, which have none by design.
// Classes beyond the stand-in capacity stay without code (and are logged).
// Idempotent.
void InstallStandInGeomClasses(ZGeomClassRegistry& registry);

}  // namespace vq
