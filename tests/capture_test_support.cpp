/*
 * Reads and writes pictures as 8-bit RGB PNG files through stb_image, and makes emptied scratch
 * directories under the build directory.
 */
#include "capture_test_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <stb_image.h>
#include <stb_image_write.h>

Picture readPng(const std::string& path) {
    Picture p;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing or empty file gives an empty Picture without calling the decoder.
    if (bytes.empty()) return p;
    int channels = 0;
    unsigned char* data = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                int(bytes.size()), &p.width, &p.height, &channels, 3);
    // A fresh Picture, so a failed decode leaves width and height at zero too.
    if (!data) return Picture{};
    p.rgb.assign(data, data + size_t(p.width) * size_t(p.height) * 3);
    stbi_image_free(data);
    return p;
}

bool writePng(const std::string& path, const Picture& p) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto put = [](void* file, void* data, int size) { std::fwrite(data, 1, size_t(size), static_cast<std::FILE*>(file)); };
    bool ok = stbi_write_png_to_func(put, f, p.width, p.height, 3, p.rgb.data(), p.width * 3) != 0;
    // Buffered bytes reach the file only at fclose, so its result counts as well; the file is
    // closed even when encoding failed.
    return std::fclose(f) == 0 && ok;
}

bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string scratchDirectory(const std::string& name) {
    std::string dir = std::string(BINARY_DIR) + "/capture-scratch/" + name;
    emptyDirectory(dir);
    return dir;
}

void emptyDirectory(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    // Errors land in error and are not reported, so a path that cannot be emptied or made fails
    // silently.
    std::filesystem::create_directories(path, error);
}
