/*
 * Opens or reads a music file only after std::filesystem reports that the path names a regular
 * file.
 */
#include "audio/music_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

std::string openMusicFile(const char* path, std::FILE*& file) {
    file = nullptr;
    std::error_code error;
    // status follows symbolic links, and the type is checked before fopen so that a FIFO is never
    // opened and cannot block.
    auto status = std::filesystem::status(path, error);
    if (error) return error.message();
    if (status.type() == std::filesystem::file_type::directory) return "is a directory";
    if (status.type() != std::filesystem::file_type::regular) return "not a regular file";
    file = std::fopen(path, "rb");
    if (!file) return std::strerror(errno);
    return {};
}

std::string readMusicFile(const char* path, std::vector<unsigned char>& bytes) {
    std::FILE* stream = nullptr;
    if (std::string reason = openMusicFile(path, stream); !reason.empty()) return reason;
    std::error_code error;
    // The size only reserves memory; reading stops at end of file or at the cap.
    if (uintmax_t size = std::filesystem::file_size(path, error); !error)
        bytes.reserve(std::min<uintmax_t>(size, maxMusicFileBytes));
    unsigned char chunk[65536];
    size_t count = 0;
    while (bytes.size() < maxMusicFileBytes && (count = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + count);
    // The error flag is read before fclose, after which the stream cannot be used.
    bool readError = std::ferror(stream) != 0;
    std::fclose(stream);
    if (readError) return "read error";
    return {};
}
