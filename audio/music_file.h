// Reading a music file, whole into memory or through a buffer. Only
// regular files are read: a directory or a FIFO under the music's name must
// neither be decoded nor block the program.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

// Half an hour at 320 kbit/s is 72 MB; a larger file is read this far.
constexpr size_t maxMusicFileBytes = size_t{128} << 20;

// Opens a regular file for reading; the caller reads no further than
// maxMusicFileBytes and closes it. Returns why it could not be opened, or
// "" on success.
std::string openMusicFile(const char* path, std::FILE*& file);

// Fills `bytes` with the file's first bytes, at most maxMusicFileBytes.
// Returns why it could not be read, or "" on success.
std::string readMusicFile(const char* path, std::vector<unsigned char>& bytes);
