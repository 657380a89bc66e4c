// The prim data of a scene: one block that holds every prim record and every data block the
// prims reach, loaded from the scene's "prm" entry, plus the free space the renderer adds
// dynamic prims to. Every value is little-endian and read or written field by field at the
// offsets below (records may sit unaligned: dynamic sizes are never rounded).
//
// Block layout:
//   0  u32 offset of the handle record table    4  u32 handle count N (1 .. 40,959)
//   8  u32 end of the used data (the record table included); the dynamic area starts there
//   12 u32 handle of the engine's resource directory (0 = none; present when record 0 of the
//      file covers at least 16 bytes, see kHeaderSizeWithResources)
// Handle records: N records of 16 bytes {u32 offset, u32 size, u32 reference count (0 =
// dead), u32 unused}. Record 0 covers the header itself and lies at offset 0. The blocks the
// records point at follow the header in any order.
//
// PrimRef, 32 bits: 0 is none; a non-negative value is a handle (an index into the handle
// table); a negative value (top bit set) is a direct reference: its low 31 bits index the
// direct-reference table (ZPrimRefs.h), which holds the addresses of records and blocks that
// live outside the prim data (private copies). A direct reference is never an address and is
// never stored in a file or a save.
#pragma once

#include <cstdint>

namespace vq {

using PrimRef = std::uint32_t;

namespace primdata {

// Handles and the block.
constexpr std::uint32_t kHandleTableSize = 0xA000;      // 40,960 handles
constexpr std::uint32_t kTopHandle = kHandleTableSize - 1;
constexpr std::uint32_t kDynamicReserve = 0x60000;      // free space added behind a loaded file
constexpr std::uint32_t kMaxPendingReleases = 256;
constexpr PrimRef kDirectBit = 0x80000000u;
constexpr PrimRef kDirectIndexMask = 0x7FFFFFFFu;

inline bool IsDirectRef(PrimRef ref) { return (ref & kDirectBit) != 0; }
inline PrimRef MakeDirectRef(std::uint32_t slot) { return kDirectBit | (slot & kDirectIndexMask); }
inline std::uint32_t DirectSlot(PrimRef ref) { return ref & kDirectIndexMask; }

// Block header.
constexpr std::uint32_t kHeaderRecordTable = 0;
constexpr std::uint32_t kHeaderHandleCount = 4;
constexpr std::uint32_t kHeaderFreeOffset = 8;
constexpr std::uint32_t kHeaderResourceDirectory = 12;
constexpr std::uint32_t kHeaderSize = 12;
constexpr std::uint32_t kHeaderSizeWithResources = 16;

// Handle record.
constexpr std::uint32_t kHandleRecordSize = 16;
constexpr std::uint32_t kRecordOffset = 0;
constexpr std::uint32_t kRecordSize = 4;
constexpr std::uint32_t kRecordRefs = 8;
constexpr std::uint32_t kRecordUser = 12;

// Prim types.
enum PrimType : std::uint16_t {
  kTypeLegacyMesh = 0,
  kTypeLegacySkinned = 1,
  kTypeSprite = 2,
  kTypeLegacyMeshExtra = 4,
  kTypePlaneVolume = 6,
  kTypeModel = 7,
  kTypeMesh = 8,
  kTypeSpline = 9,  // the engine's own: the knots of a shape
  kTypeBox = 10,
  kTypeFlatArea = 11,
  kTypeLight = 12,
};

// The legacy mesh types (0, 1 and 4), which keep the legacy mesh fields below.
inline bool IsLegacyMeshType(std::uint16_t type) {
  return type == kTypeLegacyMesh || type == kTypeLegacySkinned || type == kTypeLegacyMeshExtra;
}
// A chain walk ends after this many prims: a longer chain is a loop in the data.
constexpr int kMaxChainLength = 4096;

// Common header of every prim record.
constexpr std::uint32_t kLayerMask = 0;        // u8
constexpr std::uint32_t kFlagByte1 = 1;        // u8
constexpr std::uint32_t kType = 2;             // u16
constexpr std::uint32_t kLegacyMaterial = 4;   // u16, low 11 bits the index (sprites: texture id)
constexpr std::uint32_t kReserved = 6;         // u16
constexpr std::uint32_t kNext = 8;             // PrimRef of the next prim of the chain
constexpr std::uint32_t kCommonHeaderSize = 12;
constexpr std::uint16_t kLegacyMaterialMask = 0x7FF;
constexpr std::uint32_t kMaterialId = 18;      // u16, every type with a material

// Legacy mesh (types 0, 1, 4) and plane volume (type 6).
namespace legacy {
constexpr std::uint32_t kSecondaryMaterial = 14;  // u16
constexpr std::uint32_t kMaterialParam = 16;      // u32
constexpr std::uint32_t kBounds = 24;             // PrimRef
constexpr std::uint32_t kVertexCount = 30;        // u16, per frame
constexpr std::uint32_t kVertices = 32;           // PrimRef
constexpr std::uint32_t kPlanes = 44;             // PrimRef
constexpr std::uint32_t kMeshFlags = 52;          // u32
constexpr std::uint32_t kIndices = 60;            // PrimRef
constexpr std::uint32_t kIndexCount = 64;         // u32: u16 words of the whole index data
constexpr std::uint32_t kAnim0 = 72;              // u32
constexpr std::uint32_t kAnim1 = 76;              // u32
constexpr std::uint32_t kFrameCount = 80;         // u32, 1 = not animated
constexpr std::uint32_t kFadeMin = 84;            // f32
constexpr std::uint32_t kFadeMax = 88;            // f32
// Collision (the engine's own fields, ZPrimCollision.h): the collision octree field (types 0
// and 6: 0 none, odd 1 + an offset in the scene's octree data) and the collision flag word
// (type 0; 0: the mesh never collides).
constexpr std::uint32_t kCollisionOctree = 36;    // u32
constexpr std::uint32_t kCollisionFlags = 40;     // u32
constexpr std::uint32_t kRecordSize = 124;
constexpr std::uint32_t kVertexSize = 36;         // position, normal, colour, u, v
constexpr std::uint32_t kSkinnedVertexSize = 52;  // position first
// Type 1.
constexpr std::uint32_t kBoneCount = 124;
constexpr std::uint32_t kBoneRest = 128;
constexpr std::uint32_t kBoneArrayA = 132;
constexpr std::uint32_t kBoneDefaultPose = 136;
constexpr std::uint32_t kBoneArrayB = 140;
constexpr std::uint32_t kBoneDefinitions = 144;
constexpr std::uint32_t kBoneChannels = 148;
constexpr std::uint32_t kBoneArrayC = 160;
constexpr std::uint32_t kSkinnedRecordSize = 164;
// Type 4.
constexpr std::uint32_t kExtraA = 124;
constexpr std::uint32_t kExtraB = 128;
constexpr std::uint32_t kExtraRecordSize = 132;
// Type 6.
constexpr std::uint32_t kPlaneVolumeRecordSize = 56;
}  // namespace legacy

// Sprite prim (type 2).
namespace sprite {
constexpr std::uint32_t kTextureId = 4;  // u16
constexpr std::uint32_t kKind = 12;      // u32: 1, 3, 4, 5, 6, 7
constexpr std::uint32_t kFlags = 16;     // u32
constexpr std::uint32_t kRecordSize = 20;
}  // namespace sprite

// Model (type 7).
namespace model {
constexpr std::uint32_t kFlags = 12;          // u32
constexpr std::uint32_t kBoneLink = 16;       // PrimRef
constexpr std::uint32_t kSubPrimCount = 20;   // u32
constexpr std::uint32_t kSubPrims = 24;       // PrimRef of an array of PrimRefs
constexpr std::uint32_t kMin = 32;            // 3 f32
constexpr std::uint32_t kMax = 44;            // 3 f32
constexpr std::uint32_t kCullingPlanes = 56;  // PrimRef
// The collision octree field of the model's meshes (the engine's own; ZPrimCollision.h): items
// are strip entries of its sub-meshes.
constexpr std::uint32_t kCollisionOctree = 28;  // u32
constexpr std::uint32_t kRecordSize = 60;
constexpr std::uint32_t kFlagBones = 1u << 0;
constexpr std::uint32_t kFlagVertexAnim = 1u << 1;
constexpr std::uint32_t kFlagRigidBones = 1u << 2;
constexpr std::uint32_t kFlagSkinnedEntry = 1u << 3;
constexpr std::uint32_t kFlagReflector = 1u << 4;
constexpr std::uint32_t kFlagRefractive = 1u << 5;
constexpr std::uint32_t kFlagTwoSided = 1u << 6;
constexpr std::uint32_t kFlagMarked = 1u << 8;
// Bone link: 0 u32 zero, 4 PrimRef of the bone record, 8 PrimRef of reflector settings.
constexpr std::uint32_t kLinkBoneRecord = 4;
constexpr std::uint32_t kLinkReflector = 8;
constexpr std::uint32_t kLinkSize = 8;
constexpr std::uint32_t kLinkSizeWithReflector = 12;
// Culling planes: two planes of four f32.
constexpr std::uint32_t kCullingPlanesSize = 32;
// Reflector settings: u32 room walk, u32 fog colour, f32 fog start, f32 fog end.
constexpr std::uint32_t kReflectorSize = 16;
}  // namespace model

// Mesh (type 8) and the mesh layout below it.
namespace mesh {
constexpr std::uint32_t kClass = 12;          // u8
constexpr std::uint32_t kMeshFlags = 13;      // u8: bits 0-2 orientation, bit 3 editable copy
constexpr std::uint32_t kPassMask = 14;       // u8
constexpr std::uint32_t kVariant = 15;        // u8
constexpr std::uint32_t kDecalFlags = 20;     // u32
constexpr std::uint32_t kFlags = 28;          // u32
constexpr std::uint32_t kSerial = 32;         // u32
constexpr std::uint32_t kSubMeshTable = 40;   // PrimRef of an array of PrimRefs
constexpr std::uint32_t kAnimCount = 44;      // u32
constexpr std::uint32_t kAnim1 = 48;          // u16
constexpr std::uint32_t kAnim2 = 50;          // u16
constexpr std::uint32_t kValue0 = 56;         // u32 (records of 64 bytes)
constexpr std::uint32_t kValue1 = 60;         // u32: bone of a rigid-bone model's mesh
// What the shader constants read of a mesh (the engine's own fields): the debug colour and the
// static-shadow colour (RGB in the low 24 bits each) and the shading block.
constexpr std::uint32_t kDebugColour = 24;        // u32
constexpr std::uint32_t kStaticShadowColour = 36; // u32
constexpr std::uint32_t kShading = 52;            // PrimRef of the shading block, 0 none
constexpr std::uint32_t kRecordSize = 56;
constexpr std::uint32_t kWeightedRecordSize = 64;
// A record of kCollisionRecordSize bytes or more carries the mesh's collision flag word (the
// engine's own); a shorter one has none (0: the mesh never collides).
constexpr std::uint32_t kCollisionFlags = 64;     // u32
constexpr std::uint32_t kCollisionRecordSize = 68;
constexpr std::uint8_t kEditableBit = 1u << 3;
constexpr std::uint32_t kFlagLatePass = 1u << 13;
constexpr std::uint32_t kFlagHidden = 1u << 23;
// Sub-mesh record.
constexpr std::uint32_t kSubVertexCount = 0;  // u32
constexpr std::uint32_t kSubVertices = 4;     // PrimRef
constexpr std::uint32_t kSubValue = 8;        // u32
constexpr std::uint32_t kSubIndices = 12;     // PrimRef of the index block
constexpr std::uint32_t kSubMeshSize = 16;
// Shading block: the static-shadow projection (16 f32, as the effect reads it), then the
// bone-range table: u32 count N, then N ranges {u32 float count, u32 first float} of the
// skinned entry's bone palette, copied in order into the shader's 312-float palette.
constexpr std::uint32_t kShadingProjection = 0;
constexpr std::uint32_t kShadingRangeCount = 64;
constexpr std::uint32_t kShadingRanges = 68;
constexpr std::uint32_t kShadingRangeSize = 8;
// Vertex strides by material layout.
constexpr std::uint32_t kVertexStandard = 40;
constexpr std::uint32_t kVertexWeighted = 52;
constexpr std::uint32_t kVertexLegacy = 36;
}  // namespace mesh

// The mesh records (type 8) of the scatter and water materials keep their own fields from 40
// on, where other meshes keep their sub-mesh table; the material says which a mesh is.
namespace scatter {
constexpr std::uint32_t kCells = 40;           // u8 cells per row C, then u8 rows R at 41
constexpr std::uint32_t kRows = 41;
constexpr std::uint32_t kBillboards = 43;      // u8
constexpr std::uint32_t kPatterns = 44;        // PrimRef of the pattern table
constexpr std::uint32_t kVariants = 52;        // PrimRef of the variant table (a byte a sample)
constexpr std::uint32_t kColourScaleMin = 92;  // 3 f32
constexpr std::uint32_t kColourScaleMax = 104; // 3 f32
constexpr std::uint32_t kFormat = 116;         // u8
constexpr std::uint32_t kGrid = 128;           // (R + 1) rows of (C + 1) grid points
constexpr std::uint32_t kGridPointSize = 20;   // u8 flags, u8 a r g b, 3 unread, 3 f32 at 8
constexpr std::uint32_t kGridPointPosition = 8;
// Pattern table: 8 patterns of 16 bytes {s32 F, s32 S, s32 first sample, unread}, then the
// samples of 16 bytes {f32 a, f32 c, unread, f32 size}.
constexpr std::uint32_t kPatternCount = 8;
constexpr std::uint32_t kPatternSize = 16;
constexpr std::uint32_t kSampleSize = 16;
constexpr std::uint32_t kSampleSizeValue = 12;
}  // namespace scatter
namespace water {
constexpr std::uint32_t kCellsX = 40;   // u32
constexpr std::uint32_t kCellsZ = 44;   // u32
constexpr std::uint32_t kSize = 48;     // 2 f32 (x, z)
constexpr std::uint32_t kOrigin = 56;   // 3 f32 (x0, y, z0)
constexpr std::uint32_t kWaves = 72;    // 4 waves of 5 f32
constexpr std::uint32_t kWaveCount = 4;
constexpr std::uint32_t kUvOrigin = 156;  // 2 f32
constexpr std::uint32_t kUvSpan = 164;    // 2 f32
constexpr std::uint32_t kRecordSize = 172;
constexpr std::uint32_t kMaxGridPoints = 65536;  // (C + 1)(R + 1): what 16-bit indices reach
}  // namespace water

// Spline prim (type 9, the engine's own): 12 u32 knot count, 16 PrimRef of the knot block
// (nine f32 a knot: position, then the two control points of the segment it starts).
namespace spline {
constexpr std::uint32_t kKnotCount = 12;
constexpr std::uint32_t kKnots = 16;
constexpr std::uint32_t kRecordSize = 20;
constexpr std::uint32_t kKnotSize = 36;
}  // namespace spline

// Box (type 10).
namespace box {
constexpr std::uint32_t kCentre = 64;        // 3 f32
constexpr std::uint32_t kHalf = 76;          // 3 f32
constexpr std::uint32_t kTrailingSize = 88;  // u32, trailing bytes follow the record when byte 1 is 1
constexpr std::uint32_t kRecordSize = 92;
}  // namespace box

// Flat area (type 11): 24 PrimRef of an area block.
namespace flatarea {
constexpr std::uint32_t kArea = 24;
constexpr std::uint32_t kRecordSize = 28;
constexpr std::uint32_t kMaxX = 64;  // f32, in the area block
constexpr std::uint32_t kMaxZ = 68;
constexpr std::uint32_t kMinX = 72;
constexpr std::uint32_t kMinZ = 80;
constexpr std::uint32_t kAreaSize = 84;
}  // namespace flatarea

// Light (type 12).
namespace light {
constexpr std::uint32_t kKind = 12;        // u8: 0 cone, 1 point, 2 projector, 3/4 unbounded
constexpr std::uint32_t kLightFlags = 14;  // u16
constexpr std::uint32_t kColour = 16;      // u32 ARGB
constexpr std::uint32_t kIntensity = 20;   // f32
constexpr std::uint32_t kTexture = 24;     // u32
constexpr std::uint32_t kParameter = 28;   // u32
constexpr std::uint32_t kNear = 32;        // f32
constexpr std::uint32_t kRange = 36;       // f32
constexpr std::uint32_t kRecip = 40;       // f32: 1 / (range - near)
constexpr std::uint32_t kOuter = 44;       // f32, radians
constexpr std::uint32_t kInner = 48;
constexpr std::uint32_t kCosOuter = 52;
constexpr std::uint32_t kCosInner = 56;
constexpr std::uint32_t kConeRecip = 60;
constexpr std::uint32_t kProjector = 64;   // u32
constexpr std::uint8_t kKindCone = 0;
constexpr std::uint8_t kKindPoint = 1;
constexpr std::uint8_t kKindProjector = 2;
constexpr std::uint8_t kKindUnbounded = 3;
constexpr std::uint8_t kKindUnboundedRanged = 4;
constexpr std::uint32_t kConeSize = 64;
constexpr std::uint32_t kPointSize = 44;
constexpr std::uint32_t kProjectorSize = 68;
constexpr std::uint32_t kUnboundedSize = 40;
// Record size of a light kind; 0 for a kind that does not exist.
inline std::uint32_t SizeOfKind(std::uint8_t kind) {
  switch (kind) {
    case kKindCone: return kConeSize;
    case kKindPoint: return kPointSize;
    case kKindProjector: return kProjectorSize;
    case kKindUnbounded:
    case kKindUnboundedRanged: return kUnboundedSize;
    default: return 0;
  }
}
}  // namespace light

// Bounds record (types 0, 1, 6): maximum corner first, then minimum.
namespace bounds {
constexpr std::uint32_t kMax = 32;
constexpr std::uint32_t kMin = 44;
constexpr std::uint32_t kSize = 56;
}  // namespace bounds

// Plane list: u32 count, then count planes of four f32 (normal, distance; inside is negative).
namespace planes {
constexpr std::uint32_t kCount = 0;
constexpr std::uint32_t kFirst = 4;
constexpr std::uint32_t kPlaneSize = 16;
}  // namespace planes

// Bone record (reached through a model's bone link): u32 bone count, seven PrimRefs of the bone
// arrays, six u32 values for the skinned entry, eight u16 bone counts by detail level.
namespace bones {
constexpr std::uint32_t kCount = 0;
constexpr std::uint32_t kDefinitions = 4;
constexpr std::uint32_t kDefaultPose = 8;
constexpr std::uint32_t kRest = 12;
constexpr std::uint32_t kArrayB = 16;
constexpr std::uint32_t kChannels = 20;
constexpr std::uint32_t kArrayA = 24;
constexpr std::uint32_t kArrayC = 28;
constexpr std::uint32_t kValues = 32;     // six u32
constexpr std::uint32_t kLodCounts = 56;  // eight u16, 56 + 2k for level 7 - k
constexpr std::uint32_t kRecordSize = 72;
constexpr std::uint32_t kDefinitionSize = 64;
constexpr std::uint32_t kMatrixSize = 48;  // default pose and array B: 12 f32 a bone
}  // namespace bones

// Resource directory (the engine's own, named by the header at 12): u32 count, then per
// resource u32 id (nonzero, unique) and the handle of its data block.
namespace resources {
constexpr std::uint32_t kCount = 0;
constexpr std::uint32_t kFirst = 4;
constexpr std::uint32_t kEntrySize = 8;
}  // namespace resources

}  // namespace primdata
}  // namespace vq
