// The geom classes of the scene layer, registered in one table at static initialisation.
// Each class's code, when it lands, fills in its row's object size and create function and
// answers StaticClassEntry() with its row (ZGROUP::StaticClassEntry() is geomclass::ZGROUP).
// Rows without code yet carry name, base and constant only: they take part in the class tree
// and the class tests, and CreateGeom refuses them with a message. Later layers register their
// own classes in tables of their own against the same registry.
#pragma once

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"

namespace vq::geomclass {

extern ZGeomClassEntry ZGEOM;
extern ZGeomClassEntry ZSTDOBJ;
extern ZGeomClassEntry ZGROUP;
extern ZGeomClassEntry ZCAMERA;
extern ZGeomClassEntry ZLIGHT;
extern ZGeomClassEntry ZLIST;
extern ZGeomClassEntry ZSHAPE;
extern ZGeomClassEntry ZEditorGroup;
extern ZGeomClassEntry ZTemplate;
extern ZGeomClassEntry ZInstance;
extern ZGeomClassEntry ZPATHGROUP;
extern ZGeomClassEntry ZTreeGroup;
extern ZGeomClassEntry ZROOM;
extern ZGeomClassEntry ZBackdrop;
extern ZGeomClassEntry ZAllocMany;
extern ZGeomClassEntry ZSkipSaveGroup;
extern ZGeomClassEntry ZENVIRONMENT;
extern ZGeomClassEntry ZSPOTLIGHT;
extern ZGeomClassEntry ZSPOTLIGHTSQUARE;
extern ZGeomClassEntry ZOMNILIGHT;
extern ZGeomClassEntry ZUSERLIGHT;
extern ZGeomClassEntry ZGateLightOmni;
extern ZGeomClassEntry ZGateLightSpot;
extern ZGeomClassEntry ZGateLightSpotSquare;
extern ZGeomClassEntry ZEnvSampler;
extern ZGeomClassEntry Z2DOBJ;
extern ZGeomClassEntry ZBloodSpray;
extern ZGeomClassEntry ZMotionBlur;
extern ZGeomClassEntry ZBOUND;
extern ZGeomClassEntry ZCubeGrid;
extern ZGeomClassEntry ZCubeGridParticles;
extern ZGeomClassEntry ZParticleTemplate;
extern ZGeomClassEntry ZParticleController;
extern ZGeomClassEntry ZParticleBox;
extern ZGeomClassEntry ZParticleEmitter;
extern ZGeomClassEntry ZPICOBJ;
extern ZGeomClassEntry ZBoxPrimitive;
extern ZGeomClassEntry ZWaterBox;
extern ZGeomClassEntry ZPathfinderDoorMarker;
extern ZGeomClassEntry ZBulletMarks;
extern ZGeomClassEntry ZBloodSplatters;
extern ZGeomClassEntry ZBloodStains;
extern ZGeomClassEntry ZBloodTrails;
extern ZGeomClassEntry ZDummy;
extern ZGeomClassEntry ZDummyArrow;
extern ZGeomClassEntry ZDummyCylinder;
extern ZGeomClassEntry ZSHADOWMESHOBJ;
extern ZGeomClassEntry ZTriangleList;
extern ZGeomClassEntry ZLoader_Sequence_Setup;
extern ZGeomClassEntry ZScatterObj;
extern ZGeomClassEntry ZShadowMesh;
extern ZGeomClassEntry ZEditorSpline;
extern ZGeomClassEntry ZLightOverlay;

// The number of rows above.
constexpr int kSceneGeomClassCount = 53;

}  // namespace vq::geomclass
