// The embedded assets (exact bytes, back to back, shader texts with one NUL
// added) and the picture-to-texture path on a real Mesa context, with tiny
// PNG fixtures written by the test.
#include <gtest/gtest.h>

// The fixture writer is a third-party single header: its own warnings are not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gl/asset_store.h"
#include "gl/texture_loader.h"
#include "gl_test_context.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Returns the file's bytes, or an empty vector when the path cannot be opened, for example the
// empty path that sourceOf returns when no file matches.
Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The source file of an asset: shaders/ID-*.vert|frag or assets/ID-*.png.
std::filesystem::path sourceOf(const EmbeddedAsset& a) {
    // A shader may be a .vert or a .frag file under shaders/; an asset of any other type is looked
    // for as a .png under assets/.
    const bool shader = std::strcmp(a.type, "SHADER") == 0;
    const std::filesystem::path folder = std::filesystem::path(SOURCE_DIR) / (shader ? "shaders" : "assets");
    const std::string prefix = std::to_string(a.id) + "-";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        const bool wanted = shader ? (ext == ".vert" || ext == ".frag") : ext == ".png";
        // The name must begin with the id followed by a dash, so id 3 does not match 31-x.png; the
        // first match the directory iteration meets is returned.
        if (wanted && name.rfind(prefix, 0) == 0) return entry.path();
    }
    return {};
}

TEST(EmbeddedAssets, EveryFileIsStoredWithItsExactBytesBackToBack) {
    unsigned expectedOffset = 0;
    int count = 0;
    // The table ends at an entry whose type is null; count tallies the entries before it.
    for (const EmbeddedAsset* a = embeddedAssets; a->type; ++a, ++count) {
        SCOPED_TRACE(std::string(a->type) + " " + std::to_string(a->id));
        // Nothing, not even a NUL, between one asset and the next.
        EXPECT_EQ(a->offset, expectedOffset);
        // Each asset must begin where the one before it ended, so the offsets run 0, size0, size0
        // + size1 and so on.
        expectedOffset = a->offset + a->size;

        const Bytes file = readFile(sourceOf(*a));
        AssetBlob blob;
        ASSERT_TRUE(findAsset(a->type, a->id, blob));
        // The sizes are compared first because std::equal below reads blob.data for the file's
        // full length.
        ASSERT_EQ(blob.size, file.size());
        EXPECT_EQ(blob.data, embeddedBlob + a->offset);
        EXPECT_TRUE(std::equal(file.begin(), file.end(), blob.data));
    }
    // Counting the source files separately catches a file that is missing from the table, which
    // the per-entry checks above cannot see.
    int files = 0;
    for (const char* folder : {"shaders", "assets"})
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(SOURCE_DIR) / folder)) {
            const std::string ext = entry.path().extension().string();
            files += ext == ".vert" || ext == ".frag" || ext == ".png";
        }
    EXPECT_EQ(count, files) << "every shader text and picture is embedded";

    AssetBlob blob;
    // The type is part of the lookup, so the same id under another type is not found.
    EXPECT_FALSE(findAsset("GFX", 316, blob)) << "a shader is not a picture";
    EXPECT_FALSE(findAsset("SHADER", 999, blob));
}

TEST(EmbeddedAssets, ShaderTextIsItsOwnBytesAndOneNul) {
    int texts = 0;
    for (const EmbeddedAsset* a = embeddedAssets; a->type; ++a) {
        if (std::strcmp(a->type, "SHADER") != 0) continue;
        SCOPED_TRACE(a->id);
        ++texts;
        AssetBlob blob;
        ASSERT_TRUE(findAsset("SHADER", a->id, blob));
        // The text comes back as a new[] array, freed with delete[] at the end of the loop.
        char* text = loadShaderText(a->id);
        // strlen stops at the right place only because the copy ends in a NUL of its own; the blob
        // has none, since the next asset follows it directly.
        EXPECT_EQ(std::strlen(text), blob.size) << "the text must stop where the next asset begins";
        EXPECT_EQ(std::memcmp(text, blob.data, blob.size), 0);
        EXPECT_EQ(text[blob.size], '\0');
        // The next asset follows without a gap, so only the size bounds a text.
        if (a[1].type) {
            EXPECT_EQ(blob.data + blob.size, embeddedBlob + a[1].offset);
        }
        delete[] text;
    }
    EXPECT_GE(texts, 2) << "back-to-back texts need at least two";

    // Even an unknown id gives an allocated string, here empty, which the caller frees like any
    // other.
    char* unknown = loadShaderText(999);
    EXPECT_STREQ(unknown, "");
    delete[] unknown;
}

// Callback for stb's write-to-function calls: each chunk is appended to the Bytes vector passed as
// context, so the whole encoded file builds up in memory.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// 3 x 2 RGB pixels, top row first: red, green, blue / white, black, grey.
const unsigned char rgbPixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128};

// The stride is w * channels, meaning rows with no padding; the encoded file stays in memory and
// is never written to disk.
Bytes pngOf(const unsigned char* pixels, int w, int h, int channels) {
    Bytes png;
    stbi_write_png_to_func(appendBytes, &png, w, h, channels, pixels, w * channels);
    return png;
}

// Reads a parameter of the 2D texture bound on the currently active unit, so callers must select
// the right unit before calling.
GLint texParameter(GLenum name) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// Reads a property of one mipmap level of that same texture; level 1 answering width 1 is how the
// test below sees generated mipmaps.
GLint levelParameter(int level, GLenum name) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

// Name of the 2D texture bound on the active unit, which tests use to check which unit the loader
// bound its texture on.
GLuint boundTexture() {
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return GLuint(name);
}

class Textures : public testing::Test {
protected:
    void SetUp() override {
        // Every test opens or resizes the shared context, and the test fails with the context's
        // reason if that is impossible.
        ASSERT_TRUE(openGlTestContext(64, 48)) << glTestContextError();
        // Errors left over from earlier tests are drained, so the glGetError checks see only this
        // test's calls.
        while (glGetError() != GL_NO_ERROR) {}
        ext::glActiveTextureARB(GL_TEXTURE0);
    }

    // Fails when the call makes a texture object or changes the binding.
    void expectNoTexture(const Bytes& data, const char* what) {
        // The check depends on texture names being handed out in sequence: if the loader made a
        // name and then deleted it, next would skip past probe + 1.
        GLuint probe = 0;
        glGenTextures(1, &probe);
        // The probe is bound first, so a loader that binds or unbinds anything shows up as a
        // changed binding.
        glBindTexture(GL_TEXTURE_2D, probe);
        EXPECT_EQ(textureFromPng(data.data(), data.size(), GL_CLAMP, GL_NEAREST), 0u) << what;
        EXPECT_EQ(boundTexture(), probe) << what;
        GLuint next = 0;
        glGenTextures(1, &next);
        EXPECT_EQ(next, probe + 1) << what << ": a texture name was used up";
        glDeleteTextures(1, &next);
        glDeleteTextures(1, &probe);
    }
};

TEST_F(Textures, RgbPictureBecomesMipmappedRgbaWithTheTopRowAtTZero) {
    // A 3 x 2 picture with three channels; the texture must still come out as RGBA.
    const Bytes png = pngOf(rgbPixels, 3, 2, 3);
    // Unit 2 is active during the call, and unit 0 is then checked to hold a different texture,
    // which shows the loader binds on the active unit only.
    ext::glActiveTextureARB(GL_TEXTURE2);
    const GLuint texture = textureFromPng(png.data(), png.size(), GL_CLAMP, GL_LINEAR_MIPMAP_LINEAR);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(boundTexture(), texture) << "bound on the unit selected at the call";
    ext::glActiveTextureARB(GL_TEXTURE0);
    EXPECT_NE(boundTexture(), texture);
    ext::glActiveTextureARB(GL_TEXTURE2);

    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "no magnification filter GL refuses";
    EXPECT_EQ(levelParameter(0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
    EXPECT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), 3);
    EXPECT_EQ(levelParameter(0, GL_TEXTURE_HEIGHT), 2);
    // A 3 x 2 base level halves to 1 x 1 at level 1, because 3 / 2 rounds down to 1.
    EXPECT_EQ(levelParameter(1, GL_TEXTURE_WIDTH), 1) << "mipmaps generated by the upload";
    EXPECT_EQ(texParameter(GL_GENERATE_MIPMAP), GL_TRUE);
    EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_T), GL_CLAMP);
    EXPECT_EQ(texParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    // A mipmapping minification filter is not valid for magnification, so magnification is
    // expected to be plain linear here.
    EXPECT_EQ(texParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);

    // Level 0 row 0 (t = 0) is the picture's top row; alpha is 255 throughout.
    unsigned char texels[3 * 2 * 4];
    // Read back as bytes with packed rows; texel i of row 0 must equal pixel i of the picture's
    // top row, so the upload does not flip the picture.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    for (int i = 0; i < 6; ++i) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(texels[i * 4 + c], rgbPixels[i * 3 + c]) << "pixel " << i;
        EXPECT_EQ(texels[i * 4 + 3], 255) << "pixel " << i;
    }
    ext::glActiveTextureARB(GL_TEXTURE0);
    // Unit 0 is made active before deleting, so the next test starts from the unit that SetUp also
    // selects.
    glDeleteTextures(1, &texture);
}

TEST_F(Textures, NearestFilterIsUsedBothWays) {
    const Bytes png = pngOf(rgbPixels, 3, 2, 3);
    // GL_NEAREST is valid for both filters, so it is expected as passed, for minification and for
    // magnification.
    const GLuint texture = textureFromPng(png.data(), png.size(), GL_REPEAT, GL_NEAREST);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(texParameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(texParameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &texture);
}

TEST_F(Textures, UnreadablePicturesGiveNameZeroAndNoTextureObject) {
    Bytes corrupt = pngOf(rgbPixels, 3, 2, 3);
    // Keep the signature and header, spoil the compressed pixel data.
    for (size_t i = 40; i < corrupt.size() - 12; ++i) corrupt[i] ^= 0x5a;
    expectNoTexture(corrupt, "corrupt PNG");

    Bytes bmp;
    stbi_write_bmp_to_func(appendBytes, &bmp, 3, 2, 3, rgbPixels);
    ASSERT_FALSE(bmp.empty());
    expectNoTexture(bmp, "a BMP: only PNG is decoded");
    // The data pointer of an empty vector may be null; with size 0 the loader must refuse the
    // input without making a texture.
    expectNoTexture(Bytes{}, "no bytes");

    GLuint probe = 0;
    glGenTextures(1, &probe);
    // An unknown id must not use up a texture name either: the two names generated around the call
    // must be consecutive.
    EXPECT_EQ(loadTexture(999, GL_CLAMP, GL_LINEAR_MIPMAP_LINEAR), 0u) << "missing picture";
    GLuint next = 0;
    glGenTextures(1, &next);
    EXPECT_EQ(next, probe + 1);
}

TEST_F(Textures, EmbeddedFontLoadsAtItsOwnSize) {
    // Asset 376 keeps its stored 256 x 256 size as a texture, and decodePicture reports the same
    // size; its buffer is released with freePicture.
    const GLuint font = loadTexture(376, GL_CLAMP, GL_NEAREST);
    ASSERT_NE(font, 0u);
    EXPECT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), 256);
    EXPECT_EQ(levelParameter(0, GL_TEXTURE_HEIGHT), 256);
    int w = 0, h = 0;
    unsigned char* pixels = decodePicture(376, w, h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
    freePicture(pixels);
    // An unknown id gives a null pointer, so there is no buffer to free.
    EXPECT_EQ(decodePicture(999, w, h), nullptr);
}

}  // namespace
