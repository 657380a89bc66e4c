// The animation blocks of a crowd template (ZHFlowLnkObj), described inside the geom's block of
// a scene description:
//
//   crowdclips {                  its clip block, placed by its value "m_lClipBlock"
//     clip NAME bones B [spf S] [speed V] [once]
//                                 a clip of B bones (1-9), S seconds a frame (1/30), moving V
//                                 units a second (0); it loops unless "once"; the frames follow
//     frame X,Y,Z QX,QY,QZ,QW ... one frame of the clip: per bone a position and a rotation
//   }                             (normalised when written)
//   crowdtemplate {               its template data block, placed by "m_lTemplateData"
//     lod PRIM1 PRIM2             the meshes of levels of detail 1 and 2 (prims named above)
//     accessory NAME channel C mesh PRIM [PRIM PRIM]
//                                 an accessory (at most 17): its standard bone channel and
//                                 its mesh of each level (one mesh serves all three)
//   }
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/vqtool/text/VqDescriptionTokens.h"
#include "velmor3/background/crowds/animation/ZHFlowClipWriter.h"

namespace vq::tool {

struct CrowdClipSource {
  std::vector<ZHFlowClipDesc> clips;
};

// One statement of a crowdclips block; false with `what` when it is not one or does not fit.
bool CrowdClipLine(const std::vector<DescriptionToken>& tokens, CrowdClipSource& source, std::string& what);
// The clip block; false with `what` when a clip has no frames.
bool WriteCrowdClips(const CrowdClipSource& source, std::vector<std::uint8_t>& out, std::string& what);

struct CrowdTemplateSource {
  std::uint32_t lod[2] = {0, 0};
  std::vector<ZHFlowAccessoryDesc> accessories;
};

// A prim handle by name; false when no prim has the name.
using CrowdPrimLookup = std::function<bool(const std::string& name, std::uint32_t& handle)>;

bool CrowdTemplateLine(const std::vector<DescriptionToken>& tokens, const CrowdPrimLookup& prims,
                       CrowdTemplateSource& source, std::string& what);
std::vector<std::uint8_t> WriteCrowdTemplate(const CrowdTemplateSource& source);

}  // namespace vq::tool
