// Static shadows of moving objects: each frame a skinned entry samples the static-shadow block
// (ZStaticShadowBlock) of the room it stands in, or the scene's, at its position. The deepest
// shadow of the regions around it sets its ambient byte, which follows the target by 15 % of
// the difference per frame (255 means not sampled yet, and the first sample is taken whole);
// the light regions it stands in become its light links (at most four, keyed by their
// projector's key), fading in and out at two weight units per second. A static entry takes the
// light regions where it stands as its light links once, when it is first collected.
//
// A region samples a point strictly inside it on x and z, within 10 units of its y range and
// below the height limit above its floor (SetStaticShadowHeightLimit; 10000 by default).
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBaseGeom;
class ZRenderEntry;
class ZStaticShadowBlock;
struct ZStaticShadowGrid;
struct ZStaticShadowProjector;

namespace staticshadow {
constexpr float kDefaultHeightLimit = 10000.0f;
constexpr float kYMargin = 10.0f;
constexpr float kLinkFadePerSecond = 2.0f;
constexpr float kFirstLinkWeight = 1.0f;   // a link made on the entry's first frame
constexpr float kLaterLinkWeight = 0.001f;  // a link made later fades in
constexpr float kAmbientFollow = 0.15f;
}  // namespace staticshadow

// The scene's height limit (a value below 100, or none, gives the default).
void SetStaticShadowHeightLimit(float value);
float GetStaticShadowHeightLimit();

// Bit (x, z) of a grid as 1.0 or 0.0; 0.0 outside it.
float GridBit(const ZStaticShadowGrid& grid, std::int64_t x, std::int64_t z);

// Samples region `region` of `data` at `p`. True when the region raised `value` (to at most 1)
// or named a projector, which `payload` then holds (0 otherwise).
bool SampleRegion(const ZStaticShadowBlock& data, const ZVec3& p, std::uint32_t region, float& value,
                  std::uint32_t& payload);

// The shadow at `p` (0..1) over the regions of the cell p lies in (every region without a cell
// index); the light regions answering become the entry's links, the others fade out over
// `frameSeconds`. Null data: no shadow, every link fades.
float SampleStaticShadow(ZRenderEntry& entry, const ZStaticShadowBlock* data, const ZVec3& p, float frameSeconds);

// A static entry's light links: the light regions of `data` (its record's block) that name a
// projector at `p`, sampled as a character's are, each a link of full weight that neither
// fades nor goes while the entry lives (a static geom never moves); the links it held before
// go. Null data: no links. The ambient byte is left alone: static geoms keep their baked
// lighting.
void FillStaticLightLinks(ZRenderEntry& entry, const ZStaticShadowBlock* data, const ZVec3& p);
// Whether the entry is a static one: a plain geom entry (no bones) whose record is neither
// dynamic nor owned by a dynamic ancestor.
bool IsStaticLinkEntry(const ZRenderEntry& entry);

// A link for `key` (0: none): an existing one fades in, a new one is added while the entry has
// fewer than four; its bit is set in `touched`.
void AddLightLink(std::uint32_t& touched, ZRenderEntry& entry, std::uint32_t key, float frameSeconds);
// Link i's weight moves toward `target` (0 or 1) by two per second, kept in 0..1.
void FadeLightLink(ZRenderEntry& entry, int i, float target, float frameSeconds);

// The static-shadow block the record samples: its room's own when the room carries one (the
// room of a dynamic record is the first of its room list, a dynamic-owned record's its owner's,
// a static record's the room that encloses it), else the scene's; null when neither exists.
const ZStaticShadowBlock* FindStaticShadowBlock(const ZBaseGeom* record);

// The projector that the entry's light link `index` names in `block` (the block its record
// samples); false without such a link, without a block, or when no projector lies there.
bool ReadLinkProjector(const ZStaticShadowBlock* block, const ZRenderEntry& entry, int index,
                       ZStaticShadowProjector& out);

// Brings the entry's ambient byte and light links up to date for `record` (null: the byte
// becomes 254) sampled in `data` at the entry's position; `linkCount` becomes the larger of
// itself and the entry's link count. The new ambient byte.
std::uint8_t UpdateEntryStaticLighting(ZRenderEntry& entry, const ZBaseGeom* record, const ZStaticShadowBlock* data,
                                       int& linkCount, float frameSeconds);

}  // namespace vq
