#pragma once
// engine/render, its front page and section index.
// What is drawn, apart from how: textures, cube maps, meshes, materials and shaders, cameras,
// lights, probes, the RenderWorld registries and the GraphicsDevice interface with its null
// device. No GL: the GL device is engine/gpu.
//
// Include this header for the whole module, or one section for a part of it:
//   ambient_probe.hpp            The ambient light of a scene: order-2 spherical harmonics (9 RGB …
//   buffer_allocator.hpp         Storage for large pixel and vertex arrays
//   builtin_shaders.hpp          The shaders every device provides, with the properties materials of …
//   camera.hpp                   The eye of a scene: where its object stands and looks (the …
//   color.hpp                    Colours: `Color` with float channels from 0 to 1 (what sampling …
//   compute_shader.hpp           A compute program with named kernels, its texture bindings per …
//   cubemap.hpp                  A cube texture with CPU pixels: the sky
//   device_resource.hpp          The slot in which a graphics device keeps what it made for a …
//   graphics.hpp                 GPU-side texture operations, run by the current graphics device
//   graphics_device.hpp          What the CPU-side resources need from a graphics backend: capability …
//   light.hpp                    A light of the scene: the sun (directional), a lamp bulb (point) or …
//   material.hpp                 A shader plus the values of its inputs
//   material_property_block.hpp  Per-renderer overrides of material values (depth scale and mode of …
//   mesh.hpp                     A triangle mesh on the CPU: positions, texture coordinates (channel …
//   mesh_filter.hpp              Holds the mesh its object shows
//   mesh_renderer.hpp            Draws its object's MeshFilter mesh with a shared material, plus …
//   null_graphics_device.hpp     The device of headless runs and tests: no GPU and no compute …
//   property_sheet.hpp           Named shader inputs (floats, integers, colours, vectors, textures): …
//   quality_settings.hpp         Project-wide rendering settings
//   reflection_probe.hpp         Captures the surroundings into a cube map for reflections
//   render_settings.hpp          The scene's sky and its environment lighting
//   render_texture.hpp           A texture that lives on the graphics device only: a render target or …
//   render_world.hpp             What is drawn, lit and looked through this frame
//   shader.hpp                   Shaders by name with the properties they declare, so that materials …
//   texel_address.hpp            Texel addressing shared by the samplers of CPU textures: the texel …
//   texture.hpp                  Base of every texture kind: size, dimension, colour encoding (sRGB …
//   texture_2d.hpp               A 2D texture with CPU pixels: panoramas, depth maps, thumbnails

#include "engine/render/ambient_probe.hpp"
#include "engine/render/buffer_allocator.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/color.hpp"
#include "engine/render/compute_shader.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/device_resource.hpp"
#include "engine/render/graphics.hpp"
#include "engine/render/graphics_device.hpp"
#include "engine/render/light.hpp"
#include "engine/render/material.hpp"
#include "engine/render/material_property_block.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/null_graphics_device.hpp"
#include "engine/render/property_sheet.hpp"
#include "engine/render/quality_settings.hpp"
#include "engine/render/reflection_probe.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/render_texture.hpp"
#include "engine/render/render_world.hpp"
#include "engine/render/shader.hpp"
#include "engine/render/texel_address.hpp"
#include "engine/render/texture.hpp"
#include "engine/render/texture_2d.hpp"
