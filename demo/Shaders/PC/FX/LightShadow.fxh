// Included inside the body of a lighting pixel program, after its inputs: how much of the light
// being drawn reaches a surface, as the light's shadow map says. The including effect declares
// the map (mapShadowColor) and vObjectReceiveShadow (1 while the light casts); Common.fxh
// m44WorldShadowProj, which takes an object-space point to the map's clip space.
  // How much of the light reaches the object-space point p, 0 or 1: l is the unit direction
  // from p to the light and d its distance. The map is read at the point's texel: lit where it
  // holds nothing nearer the light than the point. The point is first moved towards the light
  // by a hundredth of its distance (and a unit), past the depths a surface that slopes across
  // a texel leaves in it. A map of half floats keeps z/w to 11 significant bits, which near the
  // far end of the depth range spans many units: a caster counts only when it lies more than
  // two of those steps in front. Points behind the light's projection or off its map are lit.
  float LightReaches(vec3 p, vec3 l, float d) {
    if (vObjectReceiveShadow == 0.0) return 1.0;
    vec4 onMap = vec4(p + l * (1.0 + 0.01 * d), 1.0) * m44WorldShadowProj;
    if (onMap.w <= 0.0) return 1.0;
    vec3 s = onMap.xyz / onMap.w;
    // Texture rows run down the map, clip space up.
    vec2 uv = vec2(s.x * 0.5 + 0.5, 0.5 - s.y * 0.5);
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) return 1.0;
    float depth = min(s.z, 1.0);
    float ulp = exp2(floor(log2(max(depth, 1.0 / 16384.0))) - 10.0);
    return texture(mapShadowColor, uv).r < depth - 2.0 * ulp ? 0.0 : 1.0;
  }
