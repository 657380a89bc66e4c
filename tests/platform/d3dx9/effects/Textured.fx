// A texture times a colour, in two qualities, and a pass with states only.
#include "Common.fxh"

texture mapDiffuse;
int gm_mapDiffuseAddressU = 1;
int gm_mapDiffuseMinFilter = 2;
float4 v4Tint = {1, 1, 1, 1};
float fDepthBias = 0;

technique Base_Low < string Identifier = "Base"; string Quality = "Low"; >
{
  pass Textured
  {
    Texture[0] = mapDiffuse;
    AddressU[0] = gm_mapDiffuseAddressU;
    AddressV[0] = CLAMP;
    MinFilter[0] = gm_mapDiffuseMinFilter;
    MagFilter[0] = POINT;
    MipFilter[0] = NONE;
    DepthBias = fDepthBias;
    VertexProgram = TransformVs;
    PixelProgram = TexturedPs;
  }
}

technique Base_High < string Identifier = "Base"; string Quality = "High"; >
{
  pass Textured
  {
    Texture[1] = mapDiffuse;
    MagFilter[1] = LINEAR;
    VertexProgram = TransformVs;
    PixelProgram = TexturedPs;
  }
  pass Outline < string Purpose = "states only"; >
  {
    FillMode = WIREFRAME;
    ZFunc = LESSEQUAL;
  }
}

pixelprogram TexturedPs {
  out vec4 outColour;
  void main() { outColour = texture(mapDiffuse, vec2(0.5, 0.5)) * v4Tint; }
}
