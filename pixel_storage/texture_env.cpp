// The texture environment: the current texel combined with the fragment
// colour by the environment mode, then the secondary colour added for
// texture lighting. Colours are in units of the channel maxima, texels in
// fractions.
#include "sampler.h"
#include "dsm_selection_flags.h"
#include "texel_formats.h"

#include <algorithm>

void vtCorvanDSM_textureEnvironment(const DsmSamplerState *state, DsmTextureSpan *span) {
  if (!span->texels) return;
  const TexelRgba &t = *span->texels;
  float *c = span->color;
  const float *s = state->colorScale;
  const float sa = state->alphaScale;
  const float *e = state->texEnvColor;
  const bool color = !(state->rmmf & RMMF_TEXTURE_NO_COLOR);
  const bool alpha = !(state->rmmf & RMMF_TEXTURE_NO_ALPHA);
  const float tc[3] = {t.red, t.green, t.blue};
  switch (state->texEnvMode) {
  case GL_MODULATE:
    if (color)
      for (int k = 0; k < 3; ++k) c[k] *= tc[k];
    if (alpha) c[3] *= t.alpha;
    break;
  case GL_REPLACE:
    if (color)
      for (int k = 0; k < 3; ++k) c[k] = tc[k] * s[k];
    if (alpha) c[3] = t.alpha * sa;
    break;
  case GL_DECAL:
    if (color)
      for (int k = 0; k < 3; ++k) c[k] = tc[k] * s[k] * t.alpha + c[k] * (1.0f - t.alpha);
    break;
  case GL_BLEND: {
    if (color)
      for (int k = 0; k < 3; ++k) c[k] = tc[k] * s[k] * e[k] + (1.0f - tc[k]) * c[k];
    const uint32_t format = state->texture ? state->texture->levels[0].texelFormat & 0xF : 0;
    if (format == DSM_TEXEL_I16 || format == DSM_TEXEL_I8) c[3] = sa * t.alpha * e[3] + (1.0f - t.alpha) * c[3];
    else if (alpha) c[3] *= t.alpha;
    break;
  }
  default: break;
  }
  // Texture lighting adds the secondary colour, not to image or bitmap spans.
  if ((state->remf & REMF_PRELIGHT_TEXTURE) && span->attributes &&
      !(span->flags & (DSM_TEXTURE_SPAN_FROM_IMAGE | DSM_TEXTURE_SPAN_FROM_BITMAP)))
    for (int k = 0; k < 3; ++k) c[k] = std::min(c[k] + s[k] * span->attributes[6 + k], s[k]);
}
