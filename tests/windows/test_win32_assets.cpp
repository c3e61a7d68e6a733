// The Windows build's assets: every shader text and picture of the source
// folders is a resource of the program, byte for byte, under its type and
// numeric ID; the window class's icon is ICON resource 220.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "gl/asset_store.h"

namespace fs = std::filesystem;

namespace {

// A numbered source file and where it must be found: resource type GFX for a .png, SHADER for a
// shader text, and the ID from the name's leading digits.
struct SourceAsset {
    std::string type;
    int id;
    fs::path path;
};

// Scans the shaders and assets folders in directory order. Only names made of digits, a dash and a
// .vert, .frag or .png ending count, so "12-glow.frag" gives SHADER 12, and other files are
// skipped.
std::vector<SourceAsset> sourceAssets() {
    std::vector<SourceAsset> assets;
    const std::regex named("^([0-9]+)-.*\\.(vert|frag|png)$");
    for (const char* folder : {"shaders", "assets"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(SOURCE_DIR) / folder)) {
            std::smatch match;
            std::string name = entry.path().filename().string();
            if (!std::regex_match(name, match, named)) continue;
            int id = std::stoi(match[1]);
            assets.push_back({match[2] == "png" ? "GFX" : "SHADER", id, entry.path()});
        }
    }
    return assets;
}

// Binary mode keeps line endings as stored, so the resource must match the file exactly.
std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(Win32Assets, EveryShaderAndPictureIsAResourceByteForByte) {
    std::vector<SourceAsset> assets = sourceAssets();
    // The count pins the folders' contents: a numbered file added or removed fails here before any
    // lookup.
    ASSERT_EQ(assets.size(), 22u) << "16 shader texts, 5 pictures and the icon picture";
    for (const SourceAsset& a : assets) {
        SCOPED_TRACE(a.path.string());
        AssetBlob blob;
        ASSERT_TRUE(findAsset(a.type.c_str(), a.id, blob));
        std::string expected = fileBytes(a.path);
        ASSERT_EQ(blob.size, expected.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob.data), blob.size), expected);
        if (a.type == "SHADER") {
            // The text ends where its resource ends, with one NUL after it.
            char* text = loadShaderText(a.id);
            EXPECT_EQ(std::string(text), expected);
            delete[] text;
        }
    }
}

TEST(Win32Assets, TypeAndIdMustBothMatch) {
    AssetBlob blob;
    EXPECT_FALSE(findAsset("GFX", 316, blob)) << "a shader is not a picture";
    EXPECT_FALSE(findAsset("SHADER", 376, blob)) << "a picture is not a shader";
    EXPECT_FALSE(findAsset("SHADER", 999, blob));
    EXPECT_FALSE(findAsset("GFX", 0, blob));
    EXPECT_FALSE(findAsset("GFX", 70000, blob));
    // An unknown ID still gives an allocated empty string, which the caller must delete[] like any
    // other.
    char* empty = loadShaderText(999);
    EXPECT_STREQ(empty, "");
    delete[] empty;
}

TEST(Win32Assets, IconResource220LoadsAtTheTitleBarsSize) {
    // The icon is looked up at 16 by 16 in the test program's own module. GetIconInfo hands back
    // bitmaps that the caller deletes, as done below.
    HICON icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(220), IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectA(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 16);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}
