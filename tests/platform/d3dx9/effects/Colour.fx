// One flat colour: v4Colour, its alpha scaled by fOpacity unless OPAQUE is defined.
#include "Common.fxh"

float4 v4Colour < string UIName = "Colour"; > = {1, 1, 1, 1};
float fOpacity = 1.0;
int Culling = 1;
bool BlendEnabled = false;
float fUnused = 3.5;

technique Flat < string Identifier = "Base"; string Performance = "Fastest"; >
{
  pass P0
  {
    CullMode = Culling;
    ZEnable = FALSE;
    AlphaBlendEnable = BlendEnabled;
    SrcBlend = SRCALPHA;
    DestBlend = INVSRCALPHA;
    VertexProgram = TransformVs;
    PixelProgram = ColourPs;
  }
}

pixelprogram ColourPs {
  out vec4 outColour;
  void main() {
#ifdef OPAQUE
    outColour = vec4(v4Colour.rgb, 1.0);
#else
    outColour = vec4(v4Colour.rgb, v4Colour.a * fOpacity);
#endif
  }
}
