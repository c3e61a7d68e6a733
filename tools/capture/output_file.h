// Writing the capture's files. The tool only ever truncates, replaces or
// removes a file it created itself: each file is written under a temporary
// name that it creates exclusively, and moved to its final name once whole.
#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

// "path: reason" from errno.
std::string errnoText(const std::string& path);

// Writes all of `size` bytes to a descriptor; false on any error.
bool writeAll(int fd, const void* data, size_t size);

// Whether the final name `path` may be written: free, or (with `replace`)
// an existing writable regular file. A read-only file, a directory or
// anything else is never replaced. False with one line in `error`.
bool outputNameUsable(const std::string& path, bool replace, std::string& error);

// The files of one capture, temporary and finished. Safe to use from the
// writer threads.
class OwnedFiles {
public:
    // Creates a new empty file next to `path`, named `path`.XXXXXX`suffix`
    // with a random part, never one that exists. Returns its descriptor
    // (the caller closes it) and its name, or -1 with `error`.
    int createTemporary(const std::string& path, const char* suffix, std::string& temporary, std::string& error);

    // Gives a whole temporary its final name. Without `replace` an existing
    // file of that name is never touched (the move fails); with it, only as
    // outputNameUsable allows.
    bool finish(const std::string& temporary, const std::string& path, bool replace, std::string& error);

    // Removes one temporary that is still ours and not yet finished.
    void removeTemporary(const std::string& temporary);

    // Removes every temporary and every finished file; says what it
    // removed, or exactly what it could not ("2 files written were removed").
    std::string removeAll();

    size_t finishedCount();

private:
    std::mutex mutex_;
    std::vector<std::string> temporaries_, finished_;
};

// Creates and removes a temporary next to `path`, so that an unwritable
// output is found before any frame is drawn.
bool probeWritable(const std::string& path, std::string& error);
