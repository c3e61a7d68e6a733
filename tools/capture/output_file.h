// Small helpers for writing the capture's files through descriptors.
#pragma once
#include <cstddef>
#include <string>

// "path: reason" from errno.
std::string errnoText(const std::string& path);

// Writes all of `size` bytes to a descriptor; false on any error.
bool writeAll(int fd, const void* data, size_t size);

// Creates and removes a file next to `path`, so that an unwritable output
// is found before any frame is drawn.
bool probeWritable(const std::string& path, std::string& error);
