// What the material effects share: the engine's transforms, the render states a material's
// "RSTA" definition sets (the render-state binder) and the programs of mesh vertices.
//
// Matrices: the engine writes m44ModelViewProj and m44Proj as they are (a program applies
// them as `m * v`) and the others transposed (applied as `v * m`). Alpha test and fog are the
// pixel programs' own work: AlphaTestValue is 0..255, and fog keeps
// `vFogSettings.x - depth * vFogSettings.y` of the colour (clamped to 0..1), the rest being
// vFogColor. Culling takes the device's values: 1 none, 2 clockwise, 3 counter-clockwise.

float4x4 m44ModelViewProj;
float4x4 m44ModelView;
float4x4 m44Proj;

int AlphaTestEnabled = 0;
int AlphaTestValue = 0;
int gi_iWriteZBuffer = 1;
int Culling = 2;
int FogEnabled = 0;
float4 vFogSettings = {1, 0, 0, 0};
float4 vFogColor = {0, 0, 0, 0};
float4 gm_vZBiasOffset = {1, 0, 0, 0};
#ifdef BLENDENABLED
int BlendSrc = 5;
int BlendDst = 6;
float4 v4Opacity = {1, 1, 1, 1};
#endif

texture mapDiffuse;
int gm_mapDiffuseAddressU = 1;
int gm_mapDiffuseAddressV = 1;
int gm_mapDiffuseMinFilter = 2;
int gm_mapDiffuseMagFilter = 2;
int gm_mapDiffuseMipFilter = 2;
int gm_mapDiffuseMaxAnisotropy = 1;

// 26 bones of three rows each (x, y and z of the bone's transform as dot products).
float4 v4Bones[78];

// A mesh vertex to the screen: position 0, normal 1, colour 2, texture coordinates 4, and
// for rigid and weighted meshes bone indices 13 (and weights 12). Gives the object-space
// position and normal, the colour, the texture coordinates and the view depth for fog.
vertexprogram MeshVs {
  layout(location = 0) in vec3 inPosition;
  layout(location = 1) in vec3 inNormal;
  layout(location = 2) in vec4 inColour;
  layout(location = 4) in vec2 inUV;
#ifdef MESH_WEIGHTED
  layout(location = 12) in vec4 inWeights;
  layout(location = 13) in vec4 inBones;
#endif
#ifdef MESH_RIGID
  layout(location = 13) in vec4 inBones;
#endif
  out vec3 vPosition;
  out vec3 vNormal;
  out vec4 vColour;
  out vec2 vUV;
  out float vDepth;
  vec4 Bone(int bone, vec4 p) {
    return vec4(dot(v4Bones[bone * 3], p), dot(v4Bones[bone * 3 + 1], p), dot(v4Bones[bone * 3 + 2], p), p.w);
  }
  void main() {
    vec4 p = vec4(inPosition, 1.0);
    vec4 n = vec4(inNormal, 0.0);
#ifdef MESH_RIGID
    p = Bone(int(inBones.x), p);
    n = Bone(int(inBones.x), n);
#endif
#ifdef MESH_WEIGHTED
    vec4 sp = vec4(0.0), sn = vec4(0.0);
    for (int i = 0; i < 4; ++i) {
      sp += inWeights[i] * Bone(int(inBones[i]), p);
      sn += inWeights[i] * Bone(int(inBones[i]), n);
    }
    p = vec4(sp.xyz, 1.0);
    n = vec4(sn.xyz, 0.0);
#endif
    vPosition = p.xyz;
    vNormal = n.xyz;
    vColour = inColour;
    vUV = inUV;
    vDepth = (p * m44ModelView).z;
    gl_Position = m44ModelViewProj * p;
    gl_Position.z -= gm_vZBiasOffset.y * 0.0001 * gl_Position.w;
  }
}

// Positions only, for depth passes.
vertexprogram DepthVs {
  layout(location = 0) in vec3 inPosition;
  out float vDepth;
  void main() {
    gl_Position = m44ModelViewProj * vec4(inPosition, 1.0);
    vDepth = gl_Position.z / gl_Position.w;
  }
}

pixelprogram DepthPs {
  in float vDepth;
  out vec4 outColour;
  void main() { outColour = vec4(vDepth, vDepth, vDepth, 1.0); }
}
