#pragma once
// The three layer shaders: `bnwer` (greyscale), `blurer` (blur by "blur") and
// `sh_hue` (hue shift by "Position"). Each only colours a draw.

#include "render/shader.h"

namespace render {

class GreyShader : public render::Shader {
 public:
  GreyShader() : Shader("bnwer") {}
  int uniform(std::string_view) const override { return -1; }

 protected:
  void apply(render::Bitmap& out, const render::Bitmap& in, double value) const override;
};

class BlurShader : public render::Shader {
 public:
  BlurShader() : Shader("blurer") { set_uniform(0, 1000); }
  int uniform(std::string_view name) const override { return name == "blur" ? 0 : -1; }

 protected:
  void apply(render::Bitmap& out, const render::Bitmap& in, double value) const override;
  bool filters_parts() const override { return true; }
  void apply_rect(render::PixelSpan out, render::PixelView in, render::IntRect rect,
                  double value) const override;
};

class HueShader : public render::Shader {
 public:
  HueShader() : Shader("sh_hue") {}
  int uniform(std::string_view name) const override { return name == "Position" ? 0 : -1; }

 protected:
  void apply(render::Bitmap& out, const render::Bitmap& in, double value) const override;
  // Pixel by pixel: only what draws show is turned, so a held key costs the visible part.
  bool filters_parts() const override { return true; }
  void apply_rect(render::PixelSpan out, render::PixelView in, render::IntRect rect,
                  double value) const override;
};

struct Shaders {
  GreyShader bnwer;
  BlurShader blurer;
  HueShader sh_hue;
};

}  // namespace render
