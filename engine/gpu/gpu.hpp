#pragma once
// engine/gpu, its front page and section index.
// The OpenGL 4.3 / GLES 3.1 GraphicsDevice: resources, texture operations, the scene renderer,
// programs, framebuffers, shaders and kernels.
//
// Include this header for the whole module, or one section for a part of it:
//   gl_context_features.hpp  What the current GL context offers, read once by the device and …
//   gl_framebuffer.hpp       An offscreen framebuffer the device draws a camera into: RGBA colour …
//   gl_graphics_device.hpp   The OpenGL graphics device (4.3 core, or ES 3.1 with the same …
//   gl_kernels.hpp           The compute kernel assets of the OpenGL device, as ComputeShader …
//   gl_program.hpp           A linked GLSL program and its active uniforms by name
//   gl_shader_sources.hpp    GLSL of the device's programs, written once for OpenGL 4.3 core and …

#include "engine/gpu/gl_context_features.hpp"
#include "engine/gpu/gl_framebuffer.hpp"
#include "engine/gpu/gl_graphics_device.hpp"
#include "engine/gpu/gl_kernels.hpp"
#include "engine/gpu/gl_program.hpp"
#include "engine/gpu/gl_shader_sources.hpp"
