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

// The diffuse texture and its sampler states as the material gives them. Effects run without
// saving device state, so every pass that binds the texture sets its filters from these too: a
// filter a pass leaves unsaid is whatever the pass drawn before it set.
texture mapDiffuse;
int gm_mapDiffuseAddressU = 1;
int gm_mapDiffuseAddressV = 1;
int gm_mapDiffuseMinFilter = 2;
int gm_mapDiffuseMagFilter = 2;
int gm_mapDiffuseMipFilter = 2;
int gm_mapDiffuseMaxAnisotropy = 1;

float4 v4LightAmbientColor = {0.1, 0.1, 0.1, 1};

// 26 bones of three rows each (x, y and z of the bone's transform as dot products).
float4 v4Bones[78];
// The lights a character's skeleton update gathered for it, in the object's frame: three of
// {direction to the light, spare}, {colour, mean}, then {ambient colour, intensity}; colours
// halved as the CPU's lit colours are.
float4 v4BonesLights[7];
// The animation position between a tweened mesh's two key frames (x, 0..1).
#ifdef MESH_TWEENED
float4 vTweenFactor = {0, 0, 0, 0};
#endif

// A Standard mesh vertex to the screen. Its layout is the material's vertex declaration:
//   position 0, packed normal 1, texture coordinates 4; static and tweened meshes: the CPU's
//   lighting words (COLOR0 the lit colour at 2; with three words COLOR1 the dominant light's
//   direction at 3 and COLOR2 its colour at 15) and the vertex colour (COLOR1 at 3 with one
//   word, COLOR3 at 14 with three); a tweened mesh's second key frame: position 12, normal 13,
//   lighting COLOR2 at 15 (one word) or COLOR4 and COLOR5 at 8 and 9 (three), vertex colour
//   COLOR3 at 14 or COLOR7 at 11; rigid and weighted meshes: the vertex colour COLOR0 at 2,
//   weighted ones blend weights 12 and bone indices 13. `StandardLightingWords` (1 or 3, a
//   parameter of the effect that includes this) says which.
// Gives the object-space position and normal, the vertex colour, the lit colour (the CPU
// writes it halved: doubled here; rigid and weighted meshes, which the CPU does not light,
// take the character's gathered lights, v4BonesLights, on their posed normals), the dominant
// light's direction and colour, the texture coordinates and the view depth for fog.
vertexprogram MeshVs {
  layout(location = 0) in vec3 inPosition;
  layout(location = 1) in vec4 inNormal;
  layout(location = 2) in vec4 inColour0;
  layout(location = 3) in vec4 inColour1;
  layout(location = 4) in vec2 inUV;
  layout(location = 15) in vec4 inColour2;
  layout(location = 14) in vec4 inColour3;
#ifdef MESH_TWEENED
  layout(location = 8) in vec4 inColour4;
  layout(location = 9) in vec4 inColour5;
  layout(location = 11) in vec4 inColour7;
  layout(location = 12) in vec3 inPosition1;
  layout(location = 13) in vec4 inNormal1;
#endif
#ifdef MESH_WEIGHTED
  layout(location = 12) in vec3 inWeights;
  layout(location = 13) in vec4 inBones;
#endif
  out vec3 vPosition;
  out vec3 vNormal;
  out vec4 vColour;
  out vec4 vLit;
  out vec3 vDominantDir;
  out vec3 vDominantColour;
  out vec2 vUV;
  out float vDepth;
  // Packed directions arrive as their bytes z, y, x.
  vec3 Direction(vec4 bytes) { return bytes.zyx * 2.0 - 1.0; }
  vec4 Bone(int bone, vec4 p) {
    return vec4(dot(v4Bones[bone * 3], p), dot(v4Bones[bone * 3 + 1], p), dot(v4Bones[bone * 3 + 2], p), p.w);
  }
  // The gathered lights on a posed normal, doubled as the CPU's lit colour is.
  vec3 BoneLights(vec3 n) {
    vec3 sum = v4BonesLights[6].rgb;
    for (int i = 0; i < 3; ++i) sum += v4BonesLights[i * 2 + 1].rgb * max(dot(n, v4BonesLights[i * 2].xyz), 0.0);
    return sum * 2.0;
  }
  void main() {
    bool high = StandardLightingWords == 3;
    vec4 p = vec4(inPosition, 1.0);
    vec3 n = Direction(inNormal);
    vec4 colour = (high ? inColour3 : inColour1).bgra;
    vec4 lit = inColour0.bgra * 2.0;
    vec3 dominantDir = high ? Direction(inColour1) : vec3(0.0);
    vec3 dominantColour = high ? inColour2.bgr * 2.0 : vec3(0.0);
#ifdef MESH_TWEENED
    float t = vTweenFactor.x;
    p.xyz = mix(p.xyz, inPosition1, t);
    n = mix(n, Direction(inNormal1), t);
    colour = mix(colour, (high ? inColour7 : inColour3).bgra, t);
    lit = mix(lit, (high ? inColour4 : inColour2).bgra * 2.0, t);
    if (high) dominantDir = mix(dominantDir, Direction(inColour5), t);
#endif
#ifdef MESH_RIGID
    // Every vertex follows the part's one bone.
    p = Bone(0, p);
    n = Bone(0, vec4(n, 0.0)).xyz;
    colour = inColour0.bgra;
    lit = vec4(BoneLights(normalize(n)) * colour.rgb, 0.0);
#endif
#ifdef MESH_WEIGHTED
    vec4 w = vec4(inWeights, 1.0 - inWeights.x - inWeights.y - inWeights.z);
    vec4 sp = vec4(0.0), sn = vec4(0.0);
    for (int i = 0; i < 4; ++i) {
      int bone = int(inBones[i] * 255.0 + 0.5);
      sp += w[i] * Bone(bone, p);
      sn += w[i] * Bone(bone, vec4(n, 0.0));
    }
    p = vec4(sp.xyz, 1.0);
    n = sn.xyz;
    colour = inColour0.bgra;
    lit = vec4(BoneLights(normalize(n)) * colour.rgb, 0.0);
#endif
    vPosition = p.xyz;
    vNormal = n;
    vColour = colour;
    vLit = lit;
    vDominantDir = dominantDir;
    vDominantColour = dominantColour;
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

// The ambient pass of a mesh: the CPU's lit colour plus the ambient light on the vertex
// colour, times the diffuse texture, with the material's opacity, alpha test and fog.
pixelprogram AmbientPs {
  in vec3 vPosition;
  in vec3 vNormal;
  in vec4 vColour;
  in vec4 vLit;
  in vec3 vDominantDir;
  in vec3 vDominantColour;
  in vec2 vUV;
  in float vDepth;
  out vec4 outColour;
  void main() {
    vec4 texel = texture(mapDiffuse, vUV);
    vec4 c = vec4(texel.rgb * (vLit.rgb + v4LightAmbientColor.rgb * vColour.rgb), texel.a * vColour.a);
#ifdef BLENDENABLED
    c.a *= v4Opacity.a;
#endif
    if (AlphaTestEnabled != 0 && c.a * 255.0 < float(AlphaTestValue)) discard;
    if (FogEnabled != 0) c.rgb = mix(vFogColor.rgb, c.rgb, clamp(vFogSettings.x - vDepth * vFogSettings.y, 0.0, 1.0));
    outColour = c;
  }
}

// A receiver's share of a character's drop shadow, drawn into the shadow buffer (which the
// receivers' pass blends by the maximum and the composite takes from the picture). The
// caster's shadow map is white where it did not draw and the caster's light-space depth where
// it did; m44WorldShadowProj takes an object-space point to that map's clip space. What is
// written is how much the shadow colour darkens: (1 - colour) times its alpha, where the map
// holds the caster in front of the point.
float4x4 m44WorldShadowProj;
texture mapShadowDropColor;
float4 g_vDropShadowColor = {0, 0, 0, 0};

// The caster's depth in its shadow map (the map's clip-space z over w, taken per pixel).
vertexprogram ShadowMapVs {
  layout(location = 0) in vec3 inPosition;
#ifdef MESH_TWEENED
  layout(location = 12) in vec3 inPosition1;
#endif
#ifdef MESH_WEIGHTED
  layout(location = 12) in vec3 inWeights;
  layout(location = 13) in vec4 inBones;
#endif
  out vec4 vShadow;
#include "ShadowPose.fxh"
  void main() {
    vShadow = Posed() * m44WorldShadowProj;
    gl_Position = vShadow;
  }
}

pixelprogram ShadowMapPs {
  in vec4 vShadow;
  out vec4 outColour;
  void main() {
    float depth = vShadow.z / vShadow.w;
    outColour = vec4(depth, depth, depth, 1.0);
  }
}

vertexprogram ShadowDropVs {
  layout(location = 0) in vec3 inPosition;
#ifdef MESH_TWEENED
  layout(location = 12) in vec3 inPosition1;
#endif
#ifdef MESH_WEIGHTED
  layout(location = 12) in vec3 inWeights;
  layout(location = 13) in vec4 inBones;
#endif
  out vec4 vShadow;
#include "ShadowPose.fxh"
  void main() {
    vec4 p = Posed();
    vShadow = p * m44WorldShadowProj;
    gl_Position = m44ModelViewProj * p;
    gl_Position.z -= gm_vZBiasOffset.y * 0.0001 * gl_Position.w;
  }
}

pixelprogram ShadowDropPs {
  in vec4 vShadow;
  out vec4 outColour;
  void main() {
    if (vShadow.w <= 0.0) discard;
    vec3 s = vShadow.xyz / vShadow.w;
    // Texture rows run down the map, clip space up.
    vec2 uv = vec2(s.x * 0.5 + 0.5, 0.5 - s.y * 0.5);
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) discard;
    float caster = texture(mapShadowDropColor, uv).r;
    // Points beyond the map's far plane lie behind the caster too.
    float shade = caster < 0.999 && caster <= min(s.z, 1.0) + 0.001 ? 1.0 : 0.0;
    vec3 dark = (vec3(1.0) - g_vDropShadowColor.rgb) * (g_vDropShadowColor.a * shade);
    outColour = vec4(dark, 1.0);
  }
}
