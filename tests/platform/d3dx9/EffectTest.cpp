// Effect objects on the null device: the queries the material layer makes, what each pass
// sets (states on the device or through a state manager) and what it would upload, lazily,
// and the calls made out of order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/D3d9Factory.h"
#include "platform/d3dx9/Effect.h"
#include "tests/platform/d3dx9/EffectTestSupport.h"

namespace vq::d3dx9 {
namespace {

using namespace d3d9;

// Every state the effect routes, in order.
class LoggingStates final : public EffectStateManager {
 public:
  // Calls are kept as text so that a test can compare both their order and their values in one
  // step. The entries are only logged and not passed on, so a state routed here never reaches the
  // device.
  std::vector<std::string> log;
  Result SetRenderState(std::uint32_t state, std::uint32_t value) override {
    log.push_back("render " + std::to_string(state) + " = " + std::to_string(value));
    return kOk;
  }
  Result SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) override {
    // The format is sampler.type = value, with all three as decimal numbers. The expected strings
    // in the tests are built from the same constants.
    log.push_back("sampler " + std::to_string(sampler) + "." + std::to_string(type) + " = " + std::to_string(value));
    return kOk;
  }
  Result SetTexture(std::uint32_t sampler, BaseTexture* texture) override {
    // Only set or none is logged, as a pointer would differ from run to run.
    log.push_back("texture " + std::to_string(sampler) + (texture ? " set" : " none"));
    return kOk;
  }
};

// Effects made by a test are locals of its body, so they are destroyed before TearDown releases
// the device they were created on.
struct EffectFixture : ::testing::Test {
  Direct3D* d3d = nullptr;
  Device* device = nullptr;

  void SetUp() override {
    std::string error;
    d3d = CreateDirect3D("null", &error);
    // The null device needs no driver, so failing to get it is an error here and not a reason to
    // skip.
    ASSERT_NE(d3d, nullptr) << error;
    PresentParameters pp;
    pp.backBufferWidth = 64;
    pp.backBufferHeight = 32;
    pp.backBufferFormat = Format::A8R8G8B8;
    ASSERT_EQ(d3d->CreateDevice(0, DeviceType::Hal, nullptr, create::kHardwareVertexProcessing, &pp, &device), kOk);
  }
  void TearDown() override {
    // The pointers may still be null, since TearDown also runs when an ASSERT in SetUp has failed.
    if (device) device->Release();
    if (d3d) d3d->Release();
  }
  // The bytes die when this returns while the effect lives on, so the effect may not point into
  // them. On failure the error is reported here and null is returned, which is why callers check
  // the result before using it.
  std::unique_ptr<Effect> Make(const char* name) {
    const std::vector<std::uint8_t> bytes = CompileTestEffect(name);
    std::string error;
    std::unique_ptr<Effect> effect = Effect::Create(device, bytes.data(), bytes.size(), &error);
    EXPECT_NE(effect, nullptr) << error;
    return effect;
  }
  std::uint32_t RenderState(std::uint32_t state) {
    std::uint32_t v = 0;
    device->GetRenderState(state, &v);
    return v;
  }
  // Lists the parameters in the order they were uploaded. Values are left out, so a test that
  // cares about them reads Recorded itself.
  static std::vector<std::string> Names(const Effect& e) {
    std::vector<std::string> names;
    for (const RecordedUpload& u : e.Recorded()) names.push_back(u.parameter);
    return names;
  }
};

// Handles are the currency of these queries: 0 means not found and is refused or answered with no
// when passed back in. Parameters, techniques, passes and annotations all use the same handle
// type, so a call has to check what kind of thing it was given.
TEST_F(EffectFixture, QueriesAnswerFromTheCompiledEffect) {
  auto e = Make("Colour.fx");
  ASSERT_TRUE(e);
  EffectDesc desc;
  e->GetDesc(&desc);
  EXPECT_EQ(desc.parameters, 6u);
  EXPECT_EQ(desc.techniques, 1u);

  const Handle colour = e->GetParameterByName("v4Colour");
  ParameterDesc pd;
  ASSERT_EQ(e->GetParameterDesc(colour, &pd), kOk);
  EXPECT_STREQ(pd.name, "v4Colour");
  EXPECT_EQ(pd.cls, ParameterClass::Vector);
  EXPECT_EQ(pd.columns, 4u);
  // Four columns of four bytes each.
  EXPECT_EQ(pd.bytes, 16u);
  EXPECT_EQ(pd.annotations, 1u);
  ASSERT_EQ(e->GetParameterDesc(e->GetParameterByName("m44ModelViewProj"), &pd), kOk);
  EXPECT_EQ(pd.cls, ParameterClass::Matrix);
  ASSERT_EQ(e->GetParameterDesc(e->GetParameterByName("Culling"), &pd), kOk);
  EXPECT_EQ(pd.type, ParamType::Int);
  EXPECT_EQ(pd.cls, ParameterClass::Scalar);
  EXPECT_EQ(e->GetParameterByName("v4colour"), 0u);  // exact names
  EXPECT_EQ(e->GetParameterDesc(0, &pd), kErrInvalidCall);

  const Handle flat = e->GetTechnique(0);
  EXPECT_EQ(e->GetTechniqueByName("Flat"), flat);
  // The effect has one technique, so index 1 is past the end and gives the null handle, not an
  // error code.
  EXPECT_EQ(e->GetTechnique(1), 0u);
  TechniqueDesc td;
  ASSERT_EQ(e->GetTechniqueDesc(flat, &td), kOk);
  EXPECT_STREQ(td.name, "Flat");
  EXPECT_EQ(td.passes, 1u);
  EXPECT_EQ(td.annotations, 2u);
  const char* text = nullptr;
  ASSERT_EQ(e->GetString(e->GetAnnotationByName(flat, "Identifier"), &text), kOk);
  EXPECT_STREQ(text, "Base");
  ASSERT_EQ(e->GetString(e->GetAnnotationByName(flat, "Performance"), &text), kOk);
  EXPECT_STREQ(text, "Fastest");
  // A name that is missing from the annotations gives 0, as with parameters.
  EXPECT_EQ(e->GetAnnotationByName(flat, "Quality"), 0u);
  ASSERT_EQ(e->GetString(e->GetAnnotation(colour, 0), &text), kOk);
  EXPECT_STREQ(text, "Colour");
  EXPECT_EQ(e->GetString(flat, &text), kErrInvalidCall);  // not an annotation

  // Used: read by a program (also one from the include) or by a state assignment.
  for (const char* used : {"m44ModelViewProj", "v4Colour", "fOpacity", "Culling", "BlendEnabled"})
    EXPECT_TRUE(e->IsParameterUsed(e->GetParameterByName(used), flat)) << used;
  // Declared in the effect but read by no program and no state, so it counts as unused even though
  // it can be set.
  EXPECT_FALSE(e->IsParameterUsed(e->GetParameterByName("fUnused"), flat));
  EXPECT_FALSE(e->IsParameterUsed(colour, 0));

  auto t = Make("Textured.fx");
  ASSERT_TRUE(t);
  const Handle high = t->GetTechniqueByName("Base_High");
  const Handle outline = t->GetPass(high, 1);
  PassDesc passDesc;
  ASSERT_EQ(t->GetPassDesc(outline, &passDesc), kOk);
  EXPECT_STREQ(passDesc.name, "Outline");
  ASSERT_EQ(t->GetString(t->GetAnnotationByName(outline, "Purpose"), &text), kOk);
  EXPECT_STREQ(text, "states only");
  // Base_High has two passes, 0 and 1, so 2 is the first index past the end.
  EXPECT_EQ(t->GetPass(high, 2), 0u);
  // The address parameter is read by the low technique's sampler state only.
  EXPECT_TRUE(t->IsParameterUsed(t->GetParameterByName("gm_mapDiffuseAddressU"), t->GetTechniqueByName("Base_Low")));
  // Use is judged per technique: the same parameter counts for Base_Low and not for Base_High.
  EXPECT_FALSE(t->IsParameterUsed(t->GetParameterByName("gm_mapDiffuseAddressU"), high));
}

// Follows one effect through two rounds of Begin, BeginPass, EndPass and End. States and uniforms
// behave differently: a new pass applies all its states again, while uniforms go up only if they
// changed since the program last received them.
TEST_F(EffectFixture, APassSetsItsStatesAndUploadsOnlyWhatChanged) {
  auto e = Make("Colour.fx");
  ASSERT_TRUE(e);
  // Starts from a value the pass does not use, so finding kNone later proves that BeginPass wrote
  // it.
  device->SetRenderState(rs::kCullMode, cull::kCw);
  ASSERT_EQ(e->SetTechnique(e->GetTechnique(0)), kOk);
  std::uint32_t passes = 0;
  ASSERT_EQ(e->Begin(&passes), kOk);
  EXPECT_EQ(passes, 1u);
  ASSERT_EQ(e->BeginPass(0), kOk);
  EXPECT_EQ(RenderState(rs::kCullMode), cull::kNone);  // Culling's initial value
  EXPECT_EQ(RenderState(rs::kZEnable), 0u);
  EXPECT_EQ(RenderState(rs::kSrcBlend), blend::kSrcAlpha);
  EXPECT_EQ(RenderState(rs::kDestBlend), blend::kInvSrcAlpha);
  // The first time, every parameter the programs read, with its initial value.
  EXPECT_EQ(Names(*e), (std::vector<std::string>{"m44ModelViewProj", "v4Colour", "fOpacity"}));
  // Index 1 is v4Colour in the list above; its four components all start at 1.0.
  EXPECT_EQ(e->Recorded()[1].values, (std::vector<std::uint32_t>(4, FloatBits(1.0f))));
  EXPECT_EQ(e->Recorded()[0].values.size(), 16u);

  const float red[4] = {1, 0, 0, 0.5f};
  ASSERT_EQ(e->SetVector(e->GetParameterByName("v4Colour"), red), kOk);
  ASSERT_EQ(e->SetInt(e->GetParameterByName("Culling"), int(cull::kCcw)), kOk);
  // Set on purpose although nothing reads it: it must not appear among the uploads after the
  // commit.
  ASSERT_EQ(e->SetFloat(e->GetParameterByName("fUnused"), 9.0f), kOk);
  EXPECT_EQ(RenderState(rs::kCullMode), cull::kNone);  // nothing reaches the device before the commit
  ASSERT_EQ(e->CommitChanges(), kOk);
  EXPECT_EQ(RenderState(rs::kCullMode), cull::kCcw);
  // Three uploads from BeginPass plus one from the commit. Of the three parameters just set,
  // Culling feeds a render state and fUnused feeds nothing, so only v4Colour goes up.
  ASSERT_EQ(e->Recorded().size(), 4u);
  EXPECT_EQ(e->Recorded()[3].parameter, "v4Colour");
  EXPECT_EQ(e->Recorded()[3].values, (std::vector<std::uint32_t>{FloatBits(1), FloatBits(0), FloatBits(0), FloatBits(0.5f)}));

  // The same value again is no change; a commit with nothing changed uploads nothing.
  ASSERT_EQ(e->SetVector(e->GetParameterByName("v4Colour"), red), kOk);
  ASSERT_EQ(e->CommitChanges(), kOk);
  // Still four: setting an equal value does not mark the parameter as changed.
  EXPECT_EQ(e->Recorded().size(), 4u);
  ASSERT_EQ(e->EndPass(), kOk);
  ASSERT_EQ(e->End(), kOk);

  // The pass again: the program kept its values, so only what changed meanwhile goes up.
  ASSERT_EQ(e->SetFloat(e->GetParameterByName("fOpacity"), 0.25f), kOk);
  // Disturbs the device behind the effect's back. Culling has not changed since the last pass, so
  // an effect that skipped unchanged states would leave kCw in place.
  device->SetRenderState(rs::kCullMode, cull::kCw);
  ASSERT_EQ(e->Begin(&passes), kOk);
  ASSERT_EQ(e->BeginPass(0), kOk);
  // The list holds only what this pass uploaded; the four entries of the earlier round are gone.
  // fOpacity was set between the two rounds, and that change was kept until the pass began.
  EXPECT_EQ(Names(*e), (std::vector<std::string>{"fOpacity"}));
  EXPECT_EQ(RenderState(rs::kCullMode), cull::kCcw);  // every assignment applies when a pass begins
  ASSERT_EQ(e->EndPass(), kOk);
  ASSERT_EQ(e->End(), kOk);
}

// With a state manager set, states and textures go to it in place of the device, while uniforms
// are still recorded by the effect itself.
TEST_F(EffectFixture, StatesGoThroughTheStateManagerAndTexturesAreBound) {
  auto e = Make("Textured.fx");
  ASSERT_TRUE(e);
  LoggingStates states;
  e->SetStateManager(&states);
  Texture* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, &texture), kOk);
  const Handle map = e->GetParameterByName("mapDiffuse");
  ASSERT_EQ(e->SetTexture(map, texture), kOk);
  // Creation gives one reference and SetTexture adds another. Release returns what is left, so 1
  // means that only the effect still holds the texture.
  EXPECT_EQ(texture->Release(), 1u);  // the effect keeps its own reference
  ASSERT_EQ(e->SetFloat(e->GetParameterByName("fDepthBias"), -0.5f), kOk);

  ASSERT_EQ(e->SetTechnique(e->GetTechniqueByName("Base_Low")), kOk);
  std::uint32_t passes = 0;
  ASSERT_EQ(e->Begin(&passes), kOk);
  ASSERT_EQ(e->BeginPass(0), kOk);
  // The entries follow the order of the assignments in the pass. The depth bias is a float, but a
  // render state travels as a 32-bit integer, so its bits are expected and not a converted number.
  const std::vector<std::string> pass0 = {
      "texture 0 set",
      "sampler 0." + std::to_string(samp::kAddressU) + " = 1",
      "sampler 0." + std::to_string(samp::kAddressV) + " = 3",
      "sampler 0." + std::to_string(samp::kMinFilter) + " = 2",
      "sampler 0." + std::to_string(samp::kMagFilter) + " = 1",
      "sampler 0." + std::to_string(samp::kMipFilter) + " = 0",
      "render " + std::to_string(rs::kDepthBias) + " = " + std::to_string(FloatBits(-0.5f)),
  };
  EXPECT_EQ(states.log, pass0);
  std::uint32_t value = 0;
  device->GetRenderState(rs::kDepthBias, &value);
  EXPECT_EQ(value, 0u);  // the manager had it, not the device
  // The texture's uniform is the sampler its pass binds it to.
  ASSERT_EQ(e->Recorded().size(), 3u);
  EXPECT_EQ(e->Recorded()[1].parameter, "mapDiffuse");
  // The value is a sampler number, not a texture: 0 here because this pass binds the map with
  // index 0.
  EXPECT_EQ(e->Recorded()[1].values, (std::vector<std::uint32_t>{0}));

  // A commit re-applies just the assignments that read a changed parameter.
  states.log.clear();
  ASSERT_EQ(e->SetFloat(e->GetParameterByName("gm_mapDiffuseAddressU"), 3.9f), kOk);  // an int: 3
  // Null is a legal texture and unbinds the sampler, so it counts as a change like any other.
  ASSERT_EQ(e->SetTexture(map, nullptr), kOk);
  ASSERT_EQ(e->CommitChanges(), kOk);
  // Only two of the seven assignments come back. They appear in pass order, texture first,
  // although the address was set before the texture.
  EXPECT_EQ(states.log, (std::vector<std::string>{"texture 0 none", "sampler 0." + std::to_string(samp::kAddressU) + " = 3"}));
  ASSERT_EQ(e->EndPass(), kOk);
  ASSERT_EQ(e->End(), kOk);

  // The high technique binds the same texture to sampler 1; its second pass has no programs.
  states.log.clear();
  // Allowed here because End has been called; between Begin and End the technique cannot be
  // changed.
  ASSERT_EQ(e->SetTechnique(e->GetTechniqueByName("Base_High")), kOk);
  ASSERT_EQ(e->Begin(&passes), kOk);
  EXPECT_EQ(passes, 2u);
  ASSERT_EQ(e->BeginPass(0), kOk);
  // The uniform follows the technique: the texture parameter is the same, but its sampler number
  // is now 1.
  EXPECT_EQ(e->Recorded()[1].values, (std::vector<std::uint32_t>{1}));
  ASSERT_EQ(e->EndPass(), kOk);
  ASSERT_EQ(e->BeginPass(1), kOk);
  // Without programs there is nothing to upload, and the entries of pass 0 are not carried over.
  EXPECT_TRUE(e->Recorded().empty());
  // The states of such a pass are still applied; the last one logged is its depth comparison.
  EXPECT_EQ(states.log.back(), "render " + std::to_string(rs::kZFunc) + " = " + std::to_string(cmp::kLessEqual));
  ASSERT_EQ(e->EndPass(), kOk);
  ASSERT_EQ(e->End(), kOk);
}

// Scalar and array setters convert to the parameter's own type. A handle of the wrong kind or
// shape is refused with kErrInvalidCall.
TEST_F(EffectFixture, SettersConvertToTheParameterTypeAndRefuseMisfits) {
  auto e = Make("Textured.fx");
  ASSERT_TRUE(e);
  const Handle address = e->GetParameterByName("gm_mapDiffuseAddressU");
  const Handle tint = e->GetParameterByName("v4Tint");
  const Handle matrix = e->GetParameterByName("m44ModelViewProj");
  const Handle map = e->GetParameterByName("mapDiffuse");
  // Sixteen slots hold the largest parameter read here, the 4 x 4 matrix.
  std::uint32_t slots[16] = {};

  EXPECT_EQ(e->SetFloat(address, -2.7f), kOk);
  e->GetValue(address, slots, 1);
  // Conversion cuts towards zero: -2.7 gives -2, where rounding down would give -3.
  EXPECT_EQ(std::int32_t(slots[0]), -2);
  EXPECT_EQ(e->SetFloat(address, 1e20f), kOk);  // held within the integer range
  e->GetValue(address, slots, 1);
  // The value stops at the largest 32-bit signed integer. A plain C++ cast of 1e20f to int would
  // be undefined, so the limit has to be applied before converting.
  EXPECT_EQ(std::int32_t(slots[0]), 2147483647);
  EXPECT_EQ(e->SetInt(tint, 3), kOk);
  e->GetValue(tint, slots, 4);
  // The parameter is a float vector, so the integer 3 is stored as the bits of 3.0f, in the first
  // component only.
  EXPECT_EQ(slots[0], FloatBits(3.0f));
  EXPECT_EQ(slots[1], FloatBits(1.0f));  // the other components keep their values
  const float many[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(e->SetFloatArray(tint, many, 6), kOk);  // at most the parameter's slots
  e->GetValue(tint, slots, 16);
  // The fourth of the six values lands in the last slot of the vector; 5 and 6 are dropped and the
  // call still succeeds.
  EXPECT_EQ(slots[3], FloatBits(4.0f));

  Matrix m;
  m.m[3][0] = 7;
  EXPECT_EQ(e->SetMatrix(matrix, m), kOk);
  e->GetValue(matrix, slots, 16);
  // Matrices are stored row by row: element [3][0] goes to slot 3 x 4 + 0 = 12.
  EXPECT_EQ(slots[12], FloatBits(7.0f));
  EXPECT_EQ(e->SetMatrix(tint, m), kErrInvalidCall);
  EXPECT_EQ(e->SetFloat(map, 1), kErrInvalidCall);
  EXPECT_EQ(e->SetTexture(tint, nullptr), kErrInvalidCall);
  EXPECT_EQ(e->SetFloat(0, 1), kErrInvalidCall);
  // The handle is valid but names a technique, so being non-zero is not enough for a setter.
  EXPECT_EQ(e->SetFloat(e->GetTechnique(0), 1), kErrInvalidCall);
  CubeTexture* cube = nullptr;
  ASSERT_EQ(device->CreateCubeTexture(4, 1, 0, Format::A8R8G8B8, Pool::Managed, &cube), kOk);
  EXPECT_EQ(e->SetTexture(map, cube), kErrInvalidCall);  // a 2D texture parameter
  // Release returns 0, so the refused SetTexture took no reference to the cube.
  EXPECT_EQ(cube->Release(), 0u);
}

// The legal order is SetTechnique, Begin, BeginPass, EndPass, End. Each refused call must also
// leave the state as it was: the accepted calls that follow a refusal only succeed if nothing
// moved.
TEST_F(EffectFixture, CallsOutOfOrderAreRefused) {
  auto e = Make("Colour.fx");
  ASSERT_TRUE(e);
  std::uint32_t passes = 0;
  EXPECT_EQ(e->Begin(&passes), kErrInvalidCall);  // no technique
  EXPECT_EQ(e->SetTechnique(0), kErrInvalidCall);
  ASSERT_EQ(e->SetTechnique(e->GetTechnique(0)), kOk);
  EXPECT_EQ(e->BeginPass(0), kErrInvalidCall);  // before Begin
  EXPECT_EQ(e->CommitChanges(), kErrInvalidCall);
  ASSERT_EQ(e->Begin(&passes), kOk);
  EXPECT_EQ(e->Begin(&passes), kErrInvalidCall);
  // Even the technique already in use is refused while Begin is open.
  EXPECT_EQ(e->SetTechnique(e->GetTechnique(0)), kErrInvalidCall);
  // Index 1 is past the only pass. The refusal opens nothing, so BeginPass(0) still works on the
  // next line.
  EXPECT_EQ(e->BeginPass(1), kErrInvalidCall);
  ASSERT_EQ(e->BeginPass(0), kOk);
  EXPECT_EQ(e->BeginPass(0), kErrInvalidCall);
  EXPECT_EQ(e->End(), kErrInvalidCall);  // a pass is open
  ASSERT_EQ(e->EndPass(), kOk);
  // The pass was closed by the call before, so a second EndPass has nothing to end.
  EXPECT_EQ(e->EndPass(), kErrInvalidCall);
  ASSERT_EQ(e->End(), kOk);
  EXPECT_EQ(e->End(), kErrInvalidCall);
}

TEST_F(EffectFixture, DamagedBytesMakeNoEffect) {
  std::vector<std::uint8_t> bytes = CompileTestEffect("Colour.fx");
  // Keeps the first half, so the data starts as it should and then runs out in the middle.
  bytes.resize(bytes.size() / 2);
  std::string error;
  // Reading past the end has to be noticed and reported: the caller gets null and a message, with
  // no half-built effect.
  EXPECT_EQ(Effect::Create(device, bytes.data(), bytes.size(), &error), nullptr);
  EXPECT_EQ(error, "compiled effect: cut short");
}

}  // namespace
}  // namespace vq::d3dx9
