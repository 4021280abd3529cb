/*
 * Checks how shaders, materials and property blocks resolve named values. A shader declares
 * properties with defaults, a material reads those defaults until a value is set, and a property
 * block holds values with no shader behind it. Copies of a material share its textures but keep
 * their own values.
 */
#include "engine/render/material.hpp"

#include <gtest/gtest.h>

#include "engine/render/builtin_shaders.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/material_property_block.hpp"
#include "engine/render/texture_2d.hpp"

namespace engine {
namespace {

TEST(ShaderTest, BuiltInShadersDeclareWhatTheAppUses) {
    struct Case {
        std::string_view shader;
        const char* property;
        bool declared;
    } cases[] = {
        {builtin_shaders::kSkyboxCubemap, "_Tex", true},
        {builtin_shaders::kSkyboxCubemap, "_DepthMap", false},
        {builtin_shaders::kDepthMesh, "_MainTex", true},
        {builtin_shaders::kDepthMesh, "_DepthMap", true},
        {builtin_shaders::kDepthMesh, "_DepthScale", true},
        {builtin_shaders::kDepthMesh, "_DepthMode", true},
        {builtin_shaders::kSkyboxPanoramic, "_MainTex", true},
        {builtin_shaders::kSkyboxPanoramic, "_Tex", false},
        {builtin_shaders::kLit, "_Color", true},
    };
    for (const auto& c : cases) {
        auto shader = Shader::Find(c.shader);
        // Stops at a missing shader, because building a Material from a null one throws.
        ASSERT_TRUE(shader) << c.shader;
        // The rows marked false matter as much as the others: the two skybox shaders name their
        // texture differently, so a value set under the wrong name would not be declared.
        EXPECT_EQ(Material(shader).HasProperty(c.property), c.declared) << c.shader << " " << c.property;
    }
    EXPECT_FALSE(Shader::Find("No/Such/Shader"));
    EXPECT_EQ(Shader::Find(builtin_shaders::kSkyboxCubemap)->MainTextureName(), "_Tex");
}

TEST(MaterialTest, UnsetValuesReadAsTheShaderDefaults) {
    Material depth(Shader::Find(builtin_shaders::kDepthMesh));
    EXPECT_EQ(depth.GetFloat("_DepthScale"), 3.0f);
    EXPECT_EQ(depth.GetInt("_DepthMode"), 1);
    EXPECT_FALSE(depth.GetTexture("_DepthMap"));
    // An undeclared name is not an error; it reads as zero, so a misspelt property goes unnoticed
    // by the caller.
    EXPECT_EQ(depth.GetFloat("_Undeclared"), 0.0f);
    EXPECT_THROW(Material(nullptr), std::invalid_argument);
}

TEST(MaterialTest, ACopyHasTheSameValuesAndChangesAlone) {
    auto cube = MakeObject<Cubemap>(2);
    auto depthMap = MakeObject<Texture2D>(2, 2);
    Material original(Shader::Find(builtin_shaders::kDepthMesh));
    original.SetName("Depth");
    // The main texture is stored under the name that the shader marks as main, and a cubemap is
    // accepted there as well as a 2D texture.
    original.SetMainTexture(cube);
    original.SetTexture("_DepthMap", depthMap);
    original.SetFloat("_DepthScale", 7.5f);

    Material copy(original);
    EXPECT_EQ(copy.Name(), "Depth");
    EXPECT_EQ(copy.GetShader(), original.GetShader());
    EXPECT_EQ(copy.MainTexture(), Ref<Texture>(cube));
    // The copy refers to the same texture object; the pixels are not duplicated.
    EXPECT_EQ(copy.GetTexture("_DepthMap"), Ref<Texture>(depthMap));
    EXPECT_EQ(copy.GetFloat("_DepthScale"), 7.5f);

    copy.SetFloat("_DepthScale", 4.0f);
    // Clearing the texture in the copy removes only the copy's reference, as the checks on the
    // original show.
    copy.SetTexture("_DepthMap", nullptr);
    EXPECT_EQ(original.GetFloat("_DepthScale"), 7.5f);
    EXPECT_EQ(original.GetTexture("_DepthMap"), Ref<Texture>(depthMap));
}

TEST(MaterialTest, ADestroyedTextureReadsAsNone) {
    auto depthMap = MakeObject<Texture2D>(2, 2);
    Material material(Shader::Find(builtin_shaders::kDepthMesh));
    material.SetTexture("_DepthMap", depthMap);
    // The material is not told about this. Its entry must be recognised as dead when it is read,
    // so that callers get an empty reference.
    Object::DestroyImmediate(depthMap);
    EXPECT_FALSE(material.GetTexture("_DepthMap"));
}

TEST(MaterialPropertyBlockTest, HoldsOverridesWithoutTouchingAMaterial) {
    MaterialPropertyBlock block;
    EXPECT_TRUE(block.IsEmpty());
    block.SetFloat("_DepthScale", 5.0f);
    block.SetInt("_DepthMode", 0);
    EXPECT_EQ(block.GetFloat("_DepthScale"), 5.0f);
    EXPECT_EQ(block.GetInt("_DepthMode"), 0);
    // A stored 0 looks the same as the zero read for a missing number, so only HasProperty can
    // tell that the override exists.
    EXPECT_TRUE(block.HasProperty("_DepthMode"));
    EXPECT_EQ(block.GetFloat("_Missing"), 0.0f);
    block.Clear();
    EXPECT_TRUE(block.IsEmpty());
}

}  // namespace
}  // namespace engine
