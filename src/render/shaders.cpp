/*
 * Passes the layer shaders' work on to the pixel filters, when Shader's cache lacks a result or
 * some of its tiles.
 */
#include "render/shaders.h"

#include "render/filters/blur.h"
#include "render/filters/greyscale.h"
#include "render/filters/hue.h"
#include "render/parallel.h"

namespace render {

void GreyShader::apply(render::Bitmap& out, const render::Bitmap& in, double) const {
  render::filters::greyscale(out, in);
}

// Runs only for an empty frame or when the part buffer can't be allocated; otherwise apply_rect
// fills tiles.
void BlurShader::apply(render::Bitmap& out, const render::Bitmap& in, double value) const {
  render::filters::blur(out, in, value, render::render_threads());
}

void BlurShader::apply_rect(render::PixelSpan out, render::PixelView in, render::IntRect rect,
                            double value) const {
  // Blurred pixels depend on neighbours, so `in` is the whole frame, not just `rect`.
  render::filters::blur_rect(out, in, rect, value, render::render_threads());
}

void HueShader::apply(render::Bitmap& out, const render::Bitmap& in, double value) const {
  render::filters::hue_shift(out, in, value);
}

void HueShader::apply_rect(render::PixelSpan out, render::PixelView in, render::IntRect rect,
                           double value) const {
  render::filters::hue_shift_rect(out, in, rect, value);
}

}  // namespace render
