#include "engine/drawing/_wintel/renderd3d/ZRenderCommandInterpreter.h"

#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"

namespace vq {

ZRenderExecution ZRenderCommandInterpreter::Execute(const ZRenderCommandList& list, ZRenderWintelD3D& renderer,
                                                    ZMaterialDrawContext& context) {
  (void)renderer, (void)context;
  m_Result = {};
  for (const ZRenderCommandHeader* c = list.First(); c; c = list.Next(c)) ++m_Result.executed;
  m_Result.truncated = list.HasOverflowed();
  return m_Result;
}

}  // namespace vq
