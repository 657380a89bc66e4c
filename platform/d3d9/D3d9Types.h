// Values and plain records of the graphics device layer. Every numeric value here (formats,
// render, sampler and texture-stage states, FVF bits, usage, pool and lock flags, result
// codes) is the value the renderer stores and passes around, so saved settings, state tables
// indexed by these values and scripted tests all agree with the device. The records are
// in-memory only; none of them is a file format.
#pragma once

#include <cstdint>

namespace vq::d3d9 {

// ---- Results ------------------------------------------------------------------------------
// A result is a signed 32-bit code: 0 success, negative failure (the top bit set).
using Result = std::int32_t;

// The code fills the low 16 bits and must fit in them, or it would disturb the fixed upper half.
// For kErrInvalidCall, 2156 is 0x86C, which gives 0x8876086C; its top bit is set, so it reads as
// negative.
constexpr Result MakeError(std::uint32_t code) {
  return static_cast<Result>(0x88760000u | code);
}

constexpr Result kOk = 0;
constexpr Result kErrWrongTextureFormat = MakeError(2072);
constexpr Result kErrUnsupportedColorOperation = MakeError(2073);
constexpr Result kErrUnsupportedAlphaOperation = MakeError(2075);
constexpr Result kErrTooManyOperations = MakeError(2077);
constexpr Result kErrConflictingTextureFilter = MakeError(2078);
constexpr Result kErrUnsupportedTextureFilter = MakeError(2082);
// Also the answer of the getters for an extra render target or depth surface that is not bound, so
// it need not mean that something went wrong.
constexpr Result kErrNotFound = MakeError(2150);
constexpr Result kErrMoreData = MakeError(2151);
// A lost device cannot be reset yet; kErrDeviceNotReset below says that it now can. A recovery
// loop has to keep the two apart.
constexpr Result kErrDeviceLost = MakeError(2152);
constexpr Result kErrDeviceNotReset = MakeError(2153);
constexpr Result kErrNotAvailable = MakeError(2154);
constexpr Result kErrInvalidDevice = MakeError(2155);
constexpr Result kErrInvalidCall = MakeError(2156);
constexpr Result kErrDriverInvalidCall = MakeError(2157);
// The answer to a lock made with lock::kDoNotWait that would otherwise have had to wait.
constexpr Result kErrWasStillDrawing = MakeError(540);
constexpr Result kErrOutOfVideoMemory = MakeError(380);
// This code and the two after it are general system codes with a different upper half, so they are
// written out in full instead of going through MakeError.
constexpr Result kErrOutOfMemory = static_cast<Result>(0x8007000Eu);
constexpr Result kErrNoInterface = static_cast<Result>(0x80004002u);
constexpr Result kErrFail = static_cast<Result>(0x80004005u);

// Tests the sign and not equality with kOk, so a positive code counts as success too.
constexpr bool Succeeded(Result r) { return r >= 0; }
constexpr bool Failed(Result r) { return r < 0; }

// Text of a result code for logs ("D3DERR_DEVICELOST"-style names are not used; plain words).
const char* ResultName(Result r);

// ---- Formats ------------------------------------------------------------------------------
constexpr std::uint32_t FourCc(char a, char b, char c, char d) {
  // The first character lands in the lowest byte: 'D', 'X', 'T', '1' gives 0x31545844, which reads
  // DXT1 in little-endian memory. The casts through uint8_t keep a negative char from spreading
  // its sign over the higher bytes.
  return std::uint32_t(std::uint8_t(a)) | (std::uint32_t(std::uint8_t(b)) << 8) |
         (std::uint32_t(std::uint8_t(c)) << 16) | (std::uint32_t(std::uint8_t(d)) << 24);
}

// Channel names run from the highest bits to the lowest, so A8R8G8B8 is the word 0xAARRGGBB and
// lies in little-endian memory as B, G, R, A. The numbers have gaps and the block formats are very
// large, so a format cannot index a plain array.
enum class Format : std::uint32_t {
  Unknown = 0,
  R8G8B8 = 20,
  A8R8G8B8 = 21,
  X8R8G8B8 = 22,
  R5G6B5 = 23,
  X1R5G5B5 = 24,
  A1R5G5B5 = 25,
  A4R4G4B4 = 26,
  R3G3B2 = 27,
  A8 = 28,
  A8R3G3B2 = 29,
  X4R4G4B4 = 30,
  A2B10G10R10 = 31,
  A8B8G8R8 = 32,
  X8B8G8R8 = 33,
  // Shares its low 32-bit layout idea with A8R8G8B8 but with red and blue exchanged: its bytes in
  // memory are R, G, B, A. Copying between the two needs a swizzle.
  G16R16 = 34,
  A2R10G10B10 = 35,
  A16B16G16R16 = 36,
  A8P8 = 40,
  P8 = 41,
  L8 = 50,
  A8L8 = 51,
  A4L4 = 52,
  V8U8 = 60,
  L6V5U5 = 61,
  X8L8V8U8 = 62,
  Q8W8V8U8 = 63,
  V16U16 = 64,
  A2W10V10U10 = 67,
  D16Lockable = 70,
  D32 = 71,
  D15S1 = 73,
  D24S8 = 75,
  D24X8 = 77,
  D24X4S4 = 79,
  D16 = 80,
  L16 = 81,
  D32FLockable = 82,
  D24FS8 = 83,
  Index16 = 101,
  Index32 = 102,
  R16F = 111,
  G16R16F = 112,
  A16B16G16R16F = 113,
  R32F = 114,
  G32R32F = 115,
  A32B32G32R32F = 116,
  // Block formats store 4 × 4 texels at a time: 8 bytes per block for Dxt1, 16 for the other four.
  // Sizes therefore round up to whole blocks, so a 5 × 5 image takes 2 × 2 blocks.
  Dxt1 = FourCc('D', 'X', 'T', '1'),
  // Dxt2 and Dxt4 have the same block layout as Dxt3 and Dxt5; they differ only in that the color
  // is already multiplied by alpha.
  Dxt2 = FourCc('D', 'X', 'T', '2'),
  Dxt3 = FourCc('D', 'X', 'T', '3'),
  Dxt4 = FourCc('D', 'X', 'T', '4'),
  Dxt5 = FourCc('D', 'X', 'T', '5'),
};

// ---- Resource kinds, usage, pools, locks ---------------------------------------------------
enum class ResourceType : std::uint32_t {
  Surface = 1,
  Volume = 2,
  Texture = 3,
  VolumeTexture = 4,
  CubeTexture = 5,
  VertexBuffer = 6,
  IndexBuffer = 7,
};

namespace usage {
// Usage flags are combined with OR. This one is what SetRenderTarget looks for, so a surface made
// without it cannot be bound as a target.
constexpr std::uint32_t kRenderTarget = 0x1;
constexpr std::uint32_t kDepthStencil = 0x2;
constexpr std::uint32_t kWriteOnly = 0x8;
constexpr std::uint32_t kSoftwareProcessing = 0x10;
constexpr std::uint32_t kDoNotClip = 0x20;
constexpr std::uint32_t kPoints = 0x40;
constexpr std::uint32_t kDynamic = 0x200;
constexpr std::uint32_t kAutoGenMipMap = 0x400;
constexpr std::uint32_t kDisplacementMap = 0x4000;
}  // namespace usage

// Objects in Default do not survive a reset and must all be released before one, which
// LetGoForReset checks by their count.
enum class Pool : std::uint32_t { Default = 0, Managed = 1, SystemMem = 2, Scratch = 3 };

namespace lock {
// These flags share numbers with other groups: 0x10 is also usage::kSoftwareProcessing and
// create::kPureDevice. All are plain integers, so the compiler will not notice a flag of the wrong
// group.
constexpr std::uint32_t kReadOnly = 0x10;
constexpr std::uint32_t kNoSysLock = 0x800;
// A promise by the caller to leave alone any data that draws already issued may still read, which
// lets the lock return without waiting.
constexpr std::uint32_t kNoOverwrite = 0x1000;
// The old contents are given up as a whole, so everything still needed must be written again after
// such a lock.
constexpr std::uint32_t kDiscard = 0x2000;
constexpr std::uint32_t kDoNotWait = 0x4000;
constexpr std::uint32_t kNoDirtyUpdate = 0x8000;
}  // namespace lock

namespace clear {
constexpr std::uint32_t kTarget = 0x1;
constexpr std::uint32_t kZBuffer = 0x2;
constexpr std::uint32_t kStencil = 0x4;
}  // namespace clear

namespace create {
constexpr std::uint32_t kFpuPreserve = 0x2;
constexpr std::uint32_t kMultithreaded = 0x4;
constexpr std::uint32_t kPureDevice = 0x10;
// Exactly one of the three vertex processing flags is chosen when a device is made; the other
// creation flags are added to it.
constexpr std::uint32_t kSoftwareVertexProcessing = 0x20;
constexpr std::uint32_t kHardwareVertexProcessing = 0x40;
constexpr std::uint32_t kMixedVertexProcessing = 0x80;
}  // namespace create

enum class DeviceType : std::uint32_t { Hal = 1, Ref = 2, Sw = 3, NullRef = 4 };

// Sample counts above 1 have no names and are made by a cast, as in MultiSampleType(4). The fixed
// underlying type makes such values legal.
enum class MultiSampleType : std::uint32_t { None = 0, NonMaskable = 1 };  // 2..16 = sample count

enum class SwapEffect : std::uint32_t { Discard = 1, Flip = 2, Copy = 3 };

namespace present {
constexpr std::uint32_t kIntervalDefault = 0;
constexpr std::uint32_t kIntervalOne = 1;
constexpr std::uint32_t kIntervalTwo = 2;
// The top bit, hence the unsigned suffix. The default interval is 0 and so cannot be tested for as
// a bit in Caps::presentationIntervals.
constexpr std::uint32_t kIntervalImmediate = 0x80000000u;
}  // namespace present

// The unnamed values count on from 0, so the order of the names gives the face index, 0 to 5, and
// must not change.
enum class CubeFace : std::uint32_t { PositiveX = 0, NegativeX, PositiveY, NegativeY, PositiveZ, NegativeZ };

// None is meaningful for the mip filter, where it turns mipmapping off and only one level is
// sampled.
enum class TextureFilter : std::uint32_t { None = 0, Point = 1, Linear = 2, Anisotropic = 3 };

// The type decides how many vertices a primitive count needs. Two primitives take 6 vertices as a
// triangle list but 4 as a strip or fan, and 4 as a line list but 3 as a line strip.
enum class PrimitiveType : std::uint32_t {
  PointList = 1,
  LineList = 2,
  LineStrip = 3,
  TriangleList = 4,
  TriangleStrip = 5,
  TriangleFan = 6,
};

// Gamma ramp calibration flag of SetGammaRamp.
constexpr std::uint32_t kGammaNoCalibration = 0;

// ---- Render states (value = index) ---------------------------------------------------------
namespace rs {
// State values index DeviceState::renderStates directly, so a number must not be changed to close
// a gap. Each value is 32 bits wide whatever its meaning.
constexpr std::uint32_t kZEnable = 7;
constexpr std::uint32_t kFillMode = 8;
constexpr std::uint32_t kShadeMode = 9;
constexpr std::uint32_t kZWriteEnable = 14;
constexpr std::uint32_t kAlphaTestEnable = 15;
constexpr std::uint32_t kLastPixel = 16;
constexpr std::uint32_t kSrcBlend = 19;
constexpr std::uint32_t kDestBlend = 20;
constexpr std::uint32_t kCullMode = 22;
constexpr std::uint32_t kZFunc = 23;
constexpr std::uint32_t kAlphaRef = 24;
constexpr std::uint32_t kAlphaFunc = 25;
constexpr std::uint32_t kDitherEnable = 26;
constexpr std::uint32_t kAlphaBlendEnable = 27;
constexpr std::uint32_t kFogEnable = 28;
constexpr std::uint32_t kSpecularEnable = 29;
constexpr std::uint32_t kFogColor = 34;
constexpr std::uint32_t kFogTableMode = 35;
// Fog start, end and density are floats passed by their bit pattern, not converted: 1.0f is stored
// as 0x3F800000. The same holds for the point sizes, the tween factor and the two depth biases.
constexpr std::uint32_t kFogStart = 36;
constexpr std::uint32_t kFogEnd = 37;
constexpr std::uint32_t kFogDensity = 38;
constexpr std::uint32_t kRangeFogEnable = 48;
constexpr std::uint32_t kStencilEnable = 52;
constexpr std::uint32_t kStencilFail = 53;
constexpr std::uint32_t kStencilZFail = 54;
constexpr std::uint32_t kStencilPass = 55;
constexpr std::uint32_t kStencilFunc = 56;
// Reference, mask and write mask have no counterpart among the kCcw states, so both faces share
// them in two-sided mode.
constexpr std::uint32_t kStencilRef = 57;
constexpr std::uint32_t kStencilMask = 58;
constexpr std::uint32_t kStencilWriteMask = 59;
constexpr std::uint32_t kTextureFactor = 60;
constexpr std::uint32_t kWrap0 = 128;
constexpr std::uint32_t kClipping = 136;
constexpr std::uint32_t kLighting = 137;
constexpr std::uint32_t kAmbient = 139;
constexpr std::uint32_t kFogVertexMode = 140;
constexpr std::uint32_t kColorVertex = 141;
constexpr std::uint32_t kLocalViewer = 142;
constexpr std::uint32_t kNormalizeNormals = 143;
constexpr std::uint32_t kDiffuseMaterialSource = 145;
constexpr std::uint32_t kSpecularMaterialSource = 146;
constexpr std::uint32_t kAmbientMaterialSource = 147;
constexpr std::uint32_t kEmissiveMaterialSource = 148;
constexpr std::uint32_t kVertexBlend = 151;
constexpr std::uint32_t kClipPlaneEnable = 152;
constexpr std::uint32_t kPointSize = 154;
constexpr std::uint32_t kPointSizeMin = 155;
constexpr std::uint32_t kPointSpriteEnable = 156;
constexpr std::uint32_t kPointScaleEnable = 157;
constexpr std::uint32_t kMultiSampleAntiAlias = 161;
constexpr std::uint32_t kMultiSampleMask = 162;
constexpr std::uint32_t kPointSizeMax = 166;
constexpr std::uint32_t kIndexedVertexBlendEnable = 167;
// The mask for target 0. Those for targets 1 to 3 are 190 to 192 and do not follow on from 168, so
// the state for a target cannot be computed by adding its index to this one.
constexpr std::uint32_t kColorWriteEnable = 168;
constexpr std::uint32_t kTweenFactor = 170;
constexpr std::uint32_t kBlendOp = 171;
constexpr std::uint32_t kScissorTestEnable = 174;
constexpr std::uint32_t kSlopeScaleDepthBias = 175;
constexpr std::uint32_t kAntialiasedLineEnable = 176;
constexpr std::uint32_t kTwoSidedStencilMode = 185;
constexpr std::uint32_t kCcwStencilFail = 186;
constexpr std::uint32_t kCcwStencilZFail = 187;
constexpr std::uint32_t kCcwStencilPass = 188;
constexpr std::uint32_t kCcwStencilFunc = 189;
constexpr std::uint32_t kColorWriteEnable1 = 190;
constexpr std::uint32_t kColorWriteEnable2 = 191;
constexpr std::uint32_t kColorWriteEnable3 = 192;
// The constant color itself. It differs from blend::kBlendFactor, value 14, which is a factor that
// selects this color.
constexpr std::uint32_t kBlendFactor = 193;
constexpr std::uint32_t kSrgbWriteEnable = 194;
constexpr std::uint32_t kDepthBias = 195;
constexpr std::uint32_t kSeparateAlphaBlendEnable = 206;
// The separate alpha factors and operation count only while kSeparateAlphaBlendEnable is on;
// otherwise alpha blends like color.
constexpr std::uint32_t kSrcBlendAlpha = 207;
constexpr std::uint32_t kDestBlendAlpha = 208;
constexpr std::uint32_t kBlendOpAlpha = 209;
// One more than the highest state, 209, and also the length of the state array. A new state of 210
// or above needs this raised, or its index would fall outside the array.
constexpr std::uint32_t kCount = 210;  // render state values are below this
}  // namespace rs

// Values of render states.
namespace blend {
// Factors start at 1, so a zeroed state is not a valid factor. Ordinary transparency uses
// kSrcAlpha for the source and kInvSrcAlpha for the destination: alpha 0.25 keeps 0.75 of what is
// already there.
constexpr std::uint32_t kZero = 1, kOne = 2, kSrcColor = 3, kInvSrcColor = 4, kSrcAlpha = 5,
                        kInvSrcAlpha = 6, kDestAlpha = 7, kInvDestAlpha = 8, kDestColor = 9,
                        kInvDestColor = 10, kSrcAlphaSat = 11, kBothSrcAlpha = 12,
                        kBothInvSrcAlpha = 13, kBlendFactor = 14, kInvBlendFactor = 15;
}
namespace blendop {
// kSubtract is source minus destination and kRevSubtract the other way round. kMin and kMax
// compare the two colors without applying the blend factors.
constexpr std::uint32_t kAdd = 1, kSubtract = 2, kRevSubtract = 3, kMin = 4, kMax = 5;
}
namespace cmp {
// The new value stands on the left: kLess passes when it is below the stored one. Each value less
// 1 is a set of bits, less 1, equal 2, greater 4, so kLessEqual is 1 + 2 + 1 = 4.
constexpr std::uint32_t kNever = 1, kLess = 2, kEqual = 3, kLessEqual = 4, kGreater = 5,
                        kNotEqual = 6, kGreaterEqual = 7, kAlways = 8;
}
namespace cull {
// Names the winding that is thrown away, not the one that is kept. Culling is turned off with 1,
// not 0.
constexpr std::uint32_t kNone = 1, kCw = 2, kCcw = 3;
}
namespace fill {
constexpr std::uint32_t kPoint = 1, kWireframe = 2, kSolid = 3;
}
namespace stencilop {
// The Sat forms stop at the ends of the range, while kIncr and kDecr wrap: with 8 bits, 255 stays
// 255 under kIncrSat and becomes 0 under kIncr.
constexpr std::uint32_t kKeep = 1, kZero = 2, kReplace = 3, kIncrSat = 4, kDecrSat = 5,
                        kInvert = 6, kIncr = 7, kDecr = 8;
}
namespace fogmode {
// Used by both the table and the vertex fog mode. Unlike most state values here, off is 0.
constexpr std::uint32_t kNone = 0, kExp = 1, kExp2 = 2, kLinear = 3;
}

// ---- Sampler states ------------------------------------------------------------------------
namespace samp {
constexpr std::uint32_t kAddressU = 1;
constexpr std::uint32_t kAddressV = 2;
constexpr std::uint32_t kAddressW = 3;
constexpr std::uint32_t kBorderColor = 4;
constexpr std::uint32_t kMagFilter = 5;
constexpr std::uint32_t kMinFilter = 6;
constexpr std::uint32_t kMipFilter = 7;
// A float passed by its bits, like the fog range among the render states.
constexpr std::uint32_t kMipMapLodBias = 8;
constexpr std::uint32_t kMaxMipLevel = 9;
constexpr std::uint32_t kMaxAnisotropy = 10;
constexpr std::uint32_t kSrgbTexture = 11;
constexpr std::uint32_t kElementIndex = 12;
constexpr std::uint32_t kDisplacementMapOffset = 13;
// Highest type plus one, and the row length of DeviceState::samplerStates. Types begin at 1, so
// entry 0 of a row has no named state.
constexpr std::uint32_t kCount = 14;
}  // namespace samp

namespace address {
constexpr std::uint32_t kWrap = 1, kMirror = 2, kClamp = 3, kBorder = 4, kMirrorOnce = 5;
}

// ---- Texture-stage states ------------------------------------------------------------------
namespace tss {
// A stage whose color operation is top::kDisable ends the chain: that stage and the ones after it
// contribute nothing.
constexpr std::uint32_t kColorOp = 1;
constexpr std::uint32_t kColorArg1 = 2;
constexpr std::uint32_t kColorArg2 = 3;
constexpr std::uint32_t kAlphaOp = 4;
constexpr std::uint32_t kAlphaArg1 = 5;
constexpr std::uint32_t kAlphaArg2 = 6;
// The four matrix entries, and the luminance scale and offset below, are floats stored by their
// bits.
constexpr std::uint32_t kBumpEnvMat00 = 7;
constexpr std::uint32_t kBumpEnvMat01 = 8;
constexpr std::uint32_t kBumpEnvMat10 = 9;
constexpr std::uint32_t kBumpEnvMat11 = 10;
constexpr std::uint32_t kTexCoordIndex = 11;
constexpr std::uint32_t kBumpEnvLScale = 22;
constexpr std::uint32_t kBumpEnvLOffset = 23;
constexpr std::uint32_t kTextureTransformFlags = 24;
constexpr std::uint32_t kColorArg0 = 26;
constexpr std::uint32_t kAlphaArg0 = 27;
constexpr std::uint32_t kResultArg = 28;
constexpr std::uint32_t kConstant = 32;
// Sizes each row of DeviceState::stageStates. The numbers between the named types, such as 12 to
// 21, still take up entries.
constexpr std::uint32_t kCount = 33;
}  // namespace tss

// Texture operations (kColorOp, kAlphaOp).
namespace top {
constexpr std::uint32_t kDisable = 1, kSelectArg1 = 2, kSelectArg2 = 3, kModulate = 4,
                        kModulate2x = 5, kModulate4x = 6, kAdd = 7, kAddSigned = 8,
                        kAddSigned2x = 9, kSubtract = 10, kAddSmooth = 11,
                        kBlendDiffuseAlpha = 12, kBlendTextureAlpha = 13,
                        kBlendFactorAlpha = 14, kBlendTextureAlphaPm = 15,
                        kBlendCurrentAlpha = 16, kPreModulate = 17,
                        kModulateAlphaAddColor = 18, kModulateColorAddAlpha = 19,
                        kModulateInvAlphaAddColor = 20, kModulateInvColorAddAlpha = 21,
                        kBumpEnvMap = 22, kBumpEnvMapLuminance = 23, kDotProduct3 = 24,
                        kMultiplyAdd = 25, kLerp = 26;
}
// Texture arguments: a source in the low bits, modifiers above.
namespace ta {
// The source is a number, not a flag, so it has to be cut out with kSelectMask before comparing.
// An inverted texture is kTexture | kComplement = 0x12, and 0x12 & 0xF gives back 2.
constexpr std::uint32_t kDiffuse = 0, kCurrent = 1, kTexture = 2, kTFactor = 3, kSpecular = 4,
                        kTemp = 5, kConstant = 6, kSelectMask = 0xF, kComplement = 0x10,
                        kAlphaReplicate = 0x20;
}

// ---- Transforms ----------------------------------------------------------------------------
namespace ts {
// These values are too sparse to index an array: 256 is the highest, yet there are only 2 + 8 + 1
// = 11 transforms. TransformSlot maps them to slots.
constexpr std::uint32_t kView = 2;
constexpr std::uint32_t kProjection = 3;
constexpr std::uint32_t kTexture0 = 16;  // kTexture0 + stage, stages 0..7
constexpr std::uint32_t kWorld = 256;
}  // namespace ts

// ---- Flexible vertex format bits -----------------------------------------------------------
namespace fvf {
// The position kinds are numbers in one field, not separate flags: kXyzB1, 0x006, contains the
// bits of both kXyz and kXyzRhw. Mask with kPositionMask and compare for equality; a plain bit
// test gives wrong matches.
constexpr std::uint32_t kXyz = 0x002;
constexpr std::uint32_t kXyzRhw = 0x004;
constexpr std::uint32_t kXyzB1 = 0x006;
constexpr std::uint32_t kXyzB2 = 0x008;
constexpr std::uint32_t kXyzB3 = 0x00A;
constexpr std::uint32_t kXyzB4 = 0x00C;
constexpr std::uint32_t kXyzB5 = 0x00E;
constexpr std::uint32_t kXyzw = 0x4002;
// Covers bits 1 to 3 plus bit 14, which is needed to tell kXyzw, 0x4002, from kXyz.
constexpr std::uint32_t kPositionMask = 0x400E;
constexpr std::uint32_t kNormal = 0x010;
constexpr std::uint32_t kPSize = 0x020;
constexpr std::uint32_t kDiffuse = 0x040;
constexpr std::uint32_t kSpecular = 0x080;
constexpr std::uint32_t kTexCountMask = 0xF00;
constexpr std::uint32_t kTexCountShift = 8;
// The field has four bits, so n must stay below 16 or it runs into the bits above. Tex(2) is
// 0x200; kXyz | kNormal | Tex(1) is 0x112, a vertex of 12 + 12 + 8 = 32 bytes with the default
// two-float set.
constexpr std::uint32_t Tex(std::uint32_t n) { return n << kTexCountShift; }
// Coordinate count of set i: bits 16 + 2i hold 0 = two, 1 = three, 2 = four, 3 = one float.
constexpr std::uint32_t TexCoordSize1(std::uint32_t i) { return 3u << (16 + 2 * i); }
// Meant to be combined with Tex by OR: for set 1 the shift is 18, giving 0x40000. Two floats need
// no bits and so have no helper. The set must be 0 to 7, since 8 would shift by 32.
constexpr std::uint32_t TexCoordSize3(std::uint32_t i) { return 1u << (16 + 2 * i); }
constexpr std::uint32_t TexCoordSize4(std::uint32_t i) { return 2u << (16 + 2 * i); }
}  // namespace fvf

// ---- Vertex declarations -------------------------------------------------------------------
enum class DeclType : std::uint8_t {
  Float1 = 0, Float2 = 1, Float3 = 2, Float4 = 3, Color = 4, UByte4 = 5, Short2 = 6,
  Short4 = 7, UByte4N = 8, Short2N = 9, Short4N = 10, UShort2N = 11, UShort4N = 12,
  UDec3 = 13, Dec3N = 14, Float16x2 = 15, Float16x4 = 16, Unused = 17,
};
enum class DeclUsage : std::uint8_t {
  // PositionT is a position already in screen space, the counterpart of fvf::kXyzRhw, and skips
  // the vertex transform.
  Position = 0, BlendWeight = 1, BlendIndices = 2, Normal = 3, PSize = 4, TexCoord = 5,
  Tangent = 6, Binormal = 7, TessFactor = 8, PositionT = 9, Color = 10, Fog = 11, Depth = 12,
  Sample = 13,
};
constexpr std::uint8_t kDeclMethodDefault = 0;

// One field of a vertex. The offset counts bytes from the start of the vertex in its stream, and
// usageIndex tells apart fields of the same usage, such as texture coordinate sets 0 and 1.
struct VertexElement {
  std::uint16_t stream = 0;  // 0xFF ends a declaration
  std::uint16_t offset = 0;
  DeclType type = DeclType::Unused;
  std::uint8_t method = kDeclMethodDefault;
  DeclUsage usage = DeclUsage::Position;
  std::uint8_t usageIndex = 0;
};
// Must close each element list handed to CreateVertexDeclaration, which takes no count.
constexpr VertexElement kDeclEnd{0xFF, 0, DeclType::Unused, 0, DeclUsage::Position, 0};

// ---- Capability bits -----------------------------------------------------------------------
namespace devcaps {
constexpr std::uint32_t kHwTransformAndLight = 0x10000;
}
namespace texcaps {
// A restriction, not an ability: when set, texture sides must be powers of two. Together with
// kNonPow2Conditional other sizes work too, but only under limits such as clamped addressing and
// no mip levels.
constexpr std::uint32_t kPow2 = 0x2;
constexpr std::uint32_t kAlpha = 0x4;
constexpr std::uint32_t kNonPow2Conditional = 0x100;
constexpr std::uint32_t kCubeMap = 0x800;
constexpr std::uint32_t kMipMap = 0x4000;
}  // namespace texcaps
namespace rastercaps {
constexpr std::uint32_t kAnisotropy = 0x20000;
constexpr std::uint32_t kScissorTest = 0x1000000;
constexpr std::uint32_t kDepthBias = 0x4000000;
}  // namespace rastercaps
namespace filtercaps {
// Each bit follows from a TextureFilter value f: minification is 1 << (7 + f), mip 1 << (15 + f)
// and magnification 1 << (23 + f). Linear is 2, so its minification bit is 1 << 9 = 0x200.
constexpr std::uint32_t kMinPoint = 0x100, kMinLinear = 0x200, kMinAnisotropic = 0x400,
                        kMipPoint = 0x10000, kMipLinear = 0x20000, kMagPoint = 0x1000000,
                        kMagLinear = 0x2000000, kMagAnisotropic = 0x4000000;
}
// Versions of one kind can be compared as numbers: 2.0 is 0xFFFF0200 and 3.0 is 0xFFFF0300. The
// minor number must stay below 256.
constexpr std::uint32_t PixelShaderVersion(std::uint32_t major, std::uint32_t minor) {
  return 0xFFFF0000u | (major << 8) | minor;
}
// The upper half differs from that of pixel programs, so a vertex version never equals a pixel
// version and comparing across the two kinds tells nothing.
constexpr std::uint32_t VertexShaderVersion(std::uint32_t major, std::uint32_t minor) {
  return 0xFFFE0000u | (major << 8) | minor;
}

// ---- Records -------------------------------------------------------------------------------
// The capabilities of an adapter's device type.
struct Caps {
  DeviceType deviceType = DeviceType::Hal;
  std::uint32_t adapterOrdinal = 0;
  std::uint32_t devCaps = 0;
  std::uint32_t rasterCaps = 0;
  std::uint32_t textureCaps = 0;
  std::uint32_t textureFilterCaps = 0;
  std::uint32_t cubeTextureFilterCaps = 0;
  std::uint32_t textureAddressCaps = 0;
  std::uint32_t stretchRectFilterCaps = 0;
  std::uint32_t maxTextureWidth = 0;
  std::uint32_t maxTextureHeight = 0;
  std::uint32_t maxAnisotropy = 0;
  std::uint32_t maxTextureBlendStages = 0;
  std::uint32_t maxSimultaneousTextures = 0;
  std::uint32_t maxStreams = 0;
  std::uint32_t maxStreamStride = 0;
  std::uint32_t maxPrimitiveCount = 0;
  std::uint32_t maxVertexIndex = 0;
  std::uint32_t vertexShaderVersion = 0;  // VertexShaderVersion(major, minor); 0 = none
  std::uint32_t maxVertexShaderConst = 0;
  std::uint32_t pixelShaderVersion = 0;  // PixelShaderVersion(major, minor); 0 = none
  std::uint32_t numSimultaneousRts = 0;
  // The present::kInterval… values a Present honours: kIntervalOne only where presenting
  // can wait for the display's refresh.
  std::uint32_t presentationIntervals = 0;
};

struct DisplayMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t refreshRate = 0;  // Hz; 0 = the adapter's default
  Format format = Format::Unknown;
};

struct AdapterIdentifier {
  char driver[512] = {};
  char description[512] = {};
  std::uint32_t vendorId = 0;
  std::uint32_t deviceId = 0;
  std::uint32_t subSysId = 0;
  std::uint32_t revision = 0;
};

// What a device is created and reset with.
struct PresentParameters {
  std::uint32_t backBufferWidth = 0;   // 0 = the window's client width
  std::uint32_t backBufferHeight = 0;  // 0 = the window's client height
  Format backBufferFormat = Format::Unknown;
  std::uint32_t backBufferCount = 0;
  MultiSampleType multiSampleType = MultiSampleType::None;
  std::uint32_t multiSampleQuality = 0;
  SwapEffect swapEffect = SwapEffect::Discard;
  void* deviceWindow = nullptr;  // a vq::window::Window*, or null for an offscreen target
  bool windowed = true;
  // The depth format below matters only when this is set.
  bool enableAutoDepthStencil = false;
  Format autoDepthStencilFormat = Format::Unknown;
  std::uint32_t flags = 0;
  std::uint32_t fullScreenRefreshRate = 0;
  std::uint32_t presentationInterval = present::kIntervalDefault;
};

// Right and bottom lie just outside the area, so the width is right - left with no 1 added.
struct Rect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Unlike Rect this holds a corner and a size. A default one is empty, since its width and height
// are 0, but already spans the full depth range.
struct Viewport {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
};

struct SurfaceDesc {
  Format format = Format::Unknown;
  ResourceType type = ResourceType::Surface;
  std::uint32_t usage = 0;
  Pool pool = Pool::Default;
  MultiSampleType multiSampleType = MultiSampleType::None;
  std::uint32_t multiSampleQuality = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct BufferDesc {
  Format format = Format::Unknown;  // Index16 / Index32 for index buffers, Unknown for vertices
  ResourceType type = ResourceType::VertexBuffer;
  std::uint32_t usage = 0;
  Pool pool = Pool::Default;
  std::uint32_t size = 0;  // bytes
  std::uint32_t fvf = 0;   // vertex buffers only
};

// Rows may be padded, so step from one to the next by pitch and not by width times texel size. A
// Dxt1 row of 256 texels has 64 blocks of 8 bytes, at least 512 bytes.
struct LockedRect {
  std::int32_t pitch = 0;  // bytes per row (per row of 4×4 blocks for block formats)
  void* bits = nullptr;
};

// Entry i is the output for input level i, over the full 16-bit range. A neutral ramp is i × 257,
// which takes 255 to 65535; a default one is all zero and would map everything to black.
struct GammaRamp {
  std::uint16_t red[256] = {};
  std::uint16_t green[256] = {};
  std::uint16_t blue[256] = {};
};

struct ColorValue {
  float r = 0, g = 0, b = 0, a = 0;
};

struct Material {
  ColorValue diffuse, ambient, specular, emissive;
  float power = 0;
};

// Starts at 1, so a zeroed value names no kind of light.
enum class LightType : std::uint32_t { Point = 1, Spot = 2, Directional = 3 };

// Which fields count depends on the type: a directional light has no use for position, range or
// attenuation, and the two cone angles, in radians, belong to spot lights.
struct Light {
  LightType type = LightType::Directional;
  ColorValue diffuse, specular, ambient;
  float position[3] = {};
  float direction[3] = {};
  float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
  float theta = 0, phi = 0;
};

// A 4×4 matrix of row vectors (a point p transforms as p × M); m[row][column].
struct Matrix {
  float m[4][4] = {};
};

// An opaque token of the monitor an adapter drives; 0 = none.
using MonitorHandle = std::uintptr_t;

}  // namespace vq::d3d9
