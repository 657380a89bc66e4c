// Material classes, layers and an effect resource for the material framework's tests, and
// shorthands for the parameter trees of material data.
//
// "TestMaterial" is registered for the whole test program: its sub-classes draw nothing, a
// description named "Declined" is declined, and every CreateSubClass call is logged. The test
// resource makes a layer for a "LAYE" named "ZFill" (0) or "Ambient" (1) whose "TYPE" is "FX"
// and whose "VALI" is empty or an enabled switch that is on; its layers give each instance one
// texture binder "mapDiffuse" of value 77.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialResourceD3D.h"
#include "engine/drawing/material/ZMaterialDataWriter.h"

namespace vq::test {

using MatP = ZMaterialParamDesc;

MatP MatText(const char (&name)[5], const std::string& text);
MatP MatUInt(const char (&name)[5], std::vector<std::uint32_t> values);
MatP MatFloat(const char (&name)[5], std::vector<float> values);
MatP MatList(const char (&name)[5], std::vector<MatP> items);
// An enabled binder definition of `kind`.
MatP MatDef(const char (&kind)[5], std::vector<MatP> items);
MatP MatBool(const std::string& name, bool on);
// A "SUBC": object type text (empty: none), sub type text (empty: none), switch requirements,
// layer descriptions.
MatP MatSubClass(const std::string& name, const std::string& objectType, const std::string& subType,
                 const std::vector<std::pair<std::string, bool>>& requirements = {},
                 std::vector<MatP> layers = {});
// A "LAYE" of type "FX".
MatP MatLayer(const std::string& name, const std::string& needs = "");
MatP MatClassRoot(const std::string& displayName, std::vector<MatP> descriptions);
MatP MatMaterialRoot(const std::string& name, std::vector<MatP> definitions);

struct SubClassCall {
  std::string name;
  std::uint16_t objectType, subType;
  std::uint32_t value;
};
// Every CreateSubClass of "TestMaterial" since the last clear.
std::vector<SubClassCall>& SubClassCalls();

class TestMaterialResource : public ZRenderMaterialResourceD3D {
 public:
  ~TestMaterialResource() override;
  ZRenderMaterialLayer* CreateLayer(ZRenderMaterialSubClassD3D& subClass, const ZRenderMaterialParam& layer,
                                    const ZRenderMaterialRecord& material) override;
  void ReleaseAll() override;
  int releases = 0;
  int layersMade = 0;

 private:
  std::vector<std::unique_ptr<ZRenderMaterialLayer>> m_Layers;
};

}  // namespace vq::test
