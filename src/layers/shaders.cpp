/*
 * Adapts three bitmap filters to the shader interface. Greyscale needs no setting, while blur and
 * hue shift pass on the current uniform value, so set it before drawing.
 */
#include "layers/shaders.h"

#include "render/filters/blur.h"
#include "render/filters/greyscale.h"
#include "render/filters/hue.h"

namespace layers {

void GreyShader::apply(render::Bitmap& out, const render::Bitmap& in) const { render::filters::greyscale(out, in); }

void BlurShader::apply(render::Bitmap& out, const render::Bitmap& in) const {
  render::filters::blur(out, in, uniform_value());
}

void HueShader::apply(render::Bitmap& out, const render::Bitmap& in) const {
  render::filters::hue_shift(out, in, uniform_value());
}

}  // namespace layers
