// A geom that can say in a few words what its class holds (points, curves, bounds), for tools
// that print a scene's geom tree. The text goes after the geom's common fields on its line.
#pragma once

#include <string>

namespace vq {

class IGeomDescription {
 public:
  virtual ~IGeomDescription() = default;
  // Appends "key=value" words separated by spaces, without a leading space.
  virtual void DescribeSelf(std::string& out) const = 0;
};

}  // namespace vq
