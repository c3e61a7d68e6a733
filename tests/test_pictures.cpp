// Checks the committed pictures: PNG header (size, 8-bit RGB without alpha)
// and the font atlas layout that the text layers sample.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Assets are read from the source tree that the SOURCE_DIR macro names, so the tests check the
// committed files rather than copies in the build folder.
std::string assetPath(const std::string& name)
{
    return std::string(SOURCE_DIR) + "/assets/" + name;
}

// A missing or unreadable file gives an empty vector, which the header test reports through its
// size check instead of crashing.
std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The core library builds the decoder for memory only, as the program uses it.
unsigned char* decode(const std::vector<unsigned char>& png, int& width, int& height, int& channels, int wanted)
{
    // `wanted` sets how many channels the returned pixels have, while `channels` receives the
    // count stored in the file, which is what the decoding test checks.
    return stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, wanted);
}

// PNG stores its integers most significant byte first, so the bytes 00 00 01 00 read as 256.
std::uint32_t bigEndian32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The width and height are unsigned 32-bit so they compare directly with what bigEndian32 reads
// from the header.
struct PictureCase {
    const char* file;
    std::uint32_t width;
    std::uint32_t height;
};

// Gives gtest the file name to print for a failing case, in place of a raw byte dump of the
// struct.
void PrintTo(const PictureCase& c, std::ostream* os)
{
    *os << c.file;
}

class PictureHeader : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureHeader, IsEightBitRgbOfTheExpectedSize)
{
    const PictureCase& c = GetParam();
    const std::vector<unsigned char> png = readFile(assetPath(c.file));
    // 33 bytes is the smallest file that still holds the signature (8), the IHDR length and type
    // (4 + 4), its 13 data bytes and its CRC (4).
    ASSERT_GE(png.size(), 33u) << c.file << " is missing or truncated";

    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(std::equal(signature, signature + 8, png.begin()));
    // The first chunk must be IHDR: length 13, then the type.
    EXPECT_EQ(bigEndian32(&png[8]), 13u);
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    // The IHDR data starts at offset 16: width at 16, height at 20, bit depth at 24, colour type
    // at 25 and interlace method at 28.
    EXPECT_EQ(bigEndian32(&png[16]), c.width);
    EXPECT_EQ(bigEndian32(&png[20]), c.height);
    EXPECT_EQ(png[24], 8) << "bit depth";
    EXPECT_EQ(png[25], 2) << "colour type: RGB without alpha";
    EXPECT_EQ(png[28], 0) << "not interlaced";
}

INSTANTIATE_TEST_SUITE_P(Assets, PictureHeader,
    testing::Values(PictureCase{"373-title.png", 640, 480}, PictureCase{"375-dust.png", 1024, 768},
        PictureCase{"376-font.png", 256, 256}, PictureCase{"379-emblem.png", 512, 512},
        PictureCase{"381-logo.png", 512, 512}, PictureCase{"220-icon.png", 32, 32}),
    [](const testing::TestParamInfo<PictureCase>& info) {
        std::string name = info.param.file;
        // Keeps the part between the dash and the dot, so "373-title.png" (dash at 3, dot at 9)
        // becomes substr(4, 5), "title".
        return name.substr(name.find('-') + 1, name.find('.') - name.find('-') - 1);
    });

TEST(PictureDecoding, EveryPictureDecodesAtItsHeaderSize)
{
    for (const char* file : {"373-title.png", "375-dust.png", "376-font.png", "379-emblem.png",
             "381-logo.png", "220-icon.png"}) {
        int width = 0, height = 0, channels = 0;
        // The pixels are asked for as four channels, but `channels` must still report the file's
        // three; unique_ptr frees them with stbi_image_free even when the assertion returns early.
        std::unique_ptr<unsigned char, void (*)(void*)> pixels(
            decode(readFile(assetPath(file)), width, height, channels, 4), stbi_image_free);
        ASSERT_NE(pixels, nullptr) << file << ": " << stbi_failure_reason();
        EXPECT_EQ(channels, 3) << file;
    }
}

// The font atlas, decoded once for all its tests.
class FontAtlas : public testing::Test {
protected:
    static constexpr int size = 256;

    static void SetUpTestSuite()
    {
        int width = 0, height = 0, channels = 0;
        unsigned char* data = decode(readFile(assetPath("376-font.png")), width, height, channels, 3);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(width, size);
        ASSERT_EQ(height, size);
        // The pixels were requested as three channels, so the atlas takes 256 × 256 × 3 bytes in
        // rows from the top.
        texels.assign(data, data + size * size * 3);
        stbi_image_free(data);
    }

    // There is no bounds check, so x and y must stay within 0..255; for example (10, 2) maps to
    // byte (2 × 256 + 10) × 3 = 1566.
    static const unsigned char* texel(int x, int y) { return &texels[(y * size + x) * 3]; }

    // A texel counts as ink when any channel is non-zero, so a dim or coloured texel counts as lit
    // too.
    static bool lit(int x, int y)
    {
        const unsigned char* t = texel(x, y);
        return t[0] || t[1] || t[2];
    }

    // Scans the w × h rectangle whose top-left corner is (x, y) and stops at the first lit texel.
    static bool anyLit(int x, int y, int w, int h)
    {
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx)
                if (lit(xx, yy))
                    return true;
        return false;
    }

    static inline std::vector<unsigned char> texels;
};

bool isDigitOrCapital(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

bool isConsoleCode(int c)
{
    // These are the codes that get a cell in both console grids; 0 to 32 and 129 to 159 have none.
    return (c >= 33 && c <= 128) || (c >= 160 && c <= 255);
}

bool consoleGlyphMayBeBlank(int c)
{
    return c == 160 || c == 173;  // no-break space, soft hyphen
}

TEST_F(FontAtlas, LargeSetsHoldEveryDigitAndCapital)
{
    for (int top : {20, 70}) {
        for (int c = 33; c <= 90; ++c) {
            if (!isDigitOrCapital(c))
                continue;
            // Large glyph cells are 9 × 10 texels, 16 to a row; code 65 lands at x 9, y top + 40.
            EXPECT_TRUE(anyLit(9 * (c % 16), top + 10 * (c / 16), 9, 10))
                << "code " << c << " in the set at y " << top;
        }
    }
}

TEST_F(FontAtlas, LargeSetInkStaysInsideTheSampledWindow)
{
    // A glyph's window reaches half a texel into each neighbour, so the
    // first and last column of every cell must stay dark.
    for (int top : {20, 70}) {
        for (int c = 33; c <= 90; ++c) {
            const int x = 9 * (c % 16), y = top + 10 * (c / 16);
            EXPECT_FALSE(anyLit(x, y, 1, 10)) << "code " << c << " at y " << top;
            EXPECT_FALSE(anyLit(x + 8, y, 1, 10)) << "code " << c << " at y " << top;
        }
    }
}

TEST_F(FontAtlas, ConsoleSetsHoldEveryListedCode)
{
    for (int c = 0; c < 256; ++c) {
        if (!isConsoleCode(c) || consoleGlyphMayBeBlank(c))
            continue;
        // The console grid uses 8 × 8 cells starting at y 128, with the white set at x 0 to 127
        // and the red set 128 texels to the right; code 65 lands at (8, 160).
        const int x = 8 * (c % 16), y = 128 + 8 * (c / 16);
        EXPECT_TRUE(anyLit(x, y, 8, 8)) << "white code " << c;
        EXPECT_TRUE(anyLit(x + 128, y, 8, 8)) << "red code " << c;
    }
}

TEST_F(FontAtlas, CheckerboardAndCursorBlock)
{
    // Row 7 of the console grid sits at y 184; the checkerboard fills cell 15 of that row, and the
    // cursor block fills cell 0 of the next row.
    const int y = 128 + 8 * 7;
    int checkerLit = 0;
    for (int yy = 0; yy < 8; ++yy) {
        for (int xx = 0; xx < 8; ++xx) {
            EXPECT_TRUE(lit(8 * 0 + xx, y + 8 + yy)) << "cursor block texel " << xx << "," << yy;
            checkerLit += lit(8 * 15 + xx, y + yy);
            if (xx > 0) {
                EXPECT_NE(lit(8 * 15 + xx, y + yy), lit(8 * 15 + xx - 1, y + yy));
            }
        }
    }
    // Adjacent texels in a row alternate, so exactly half of the 64 texels, 32, are lit.
    EXPECT_EQ(checkerLit, 32);
}

TEST_F(FontAtlas, RedSetIsPureRedCopyOfWhiteSet)
{
    // Compared cell by cell: the overlay set's last row reaches into the
    // (empty) first rows of the console grid on the white side only.
    for (int c = 0; c < 256; ++c) {
        if (!isConsoleCode(c))
            continue;
        const int x0 = 8 * (c % 16), y0 = 128 + 8 * (c / 16);
        for (int y = y0; y < y0 + 8; ++y) {
            for (int x = x0; x < x0 + 8; ++x) {
                const unsigned char* white = texel(x, y);
                const unsigned char* red = texel(x + 128, y);
                EXPECT_EQ(red[1], 0) << "code " << c << " at " << x + 128 << "," << y;
                EXPECT_EQ(red[2], 0) << "code " << c << " at " << x + 128 << "," << y;
                EXPECT_EQ(red[0], white[0]) << "code " << c << " at " << x + 128 << "," << y;
            }
        }
    }
}

TEST_F(FontAtlas, LabelIsOpaqueAndNotEmpty)
{
    // The label is drawn opaque over the window's label box: no black texel,
    // and some contrast so a word is visible.
    int bright = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 192; x < 256; ++x) {
            EXPECT_TRUE(lit(x, y)) << x << "," << y;
            // A texel is counted as bright when its red channel exceeds 200, and the word needs
            // more than 20 of them.
            bright += texel(x, y)[0] > 200;
        }
    }
    EXPECT_GT(bright, 20);
}

TEST_F(FontAtlas, TexelsOutsideTheLayoutAreBlack)
{
    // Every cell that the tests above read is marked, and any lit texel left unmarked counts as
    // stray.
    std::vector<bool> used(size * size, false);
    auto mark = [&](int x, int y, int w, int h) {
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx)
                used[yy * size + xx] = true;
    };
    for (int c = 33; c <= 90; ++c) {
        // Codes 33 to 90 fall in rows 2 to 5, so the two large sets cover y 40 to 79 and y 90 to
        // 129.
        mark(9 * (c % 16), 20 + 10 * (c / 16), 9, 10);
        mark(9 * (c % 16), 70 + 10 * (c / 16), 9, 10);
    }
    for (int c = 0; c < 256; ++c) {
        if (isConsoleCode(c)) {
            mark(8 * (c % 16), 128 + 8 * (c / 16), 8, 8);
            mark(128 + 8 * (c % 16), 128 + 8 * (c / 16), 8, 8);
        }
    }
    mark(192, 0, 64, 8);

    int stray = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (!used[y * size + x] && lit(x, y) && ++stray <= 10)
                ADD_FAILURE() << "stray texel at " << x << "," << y;
    EXPECT_EQ(stray, 0);
}

}  // namespace
