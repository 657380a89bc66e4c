#include "engine/navigation/mesh/ZNavMeshWriter.h"

namespace vq {

bool ZNavMeshWriter::Build(const ZNavMeshSource&, std::vector<std::uint8_t>& out, std::string* error) {
  out.clear();
  if (error) *error = "not written yet";
  return false;
}

}  // namespace vq
