/*
 * Each output file is created under a random temporary name next to its final one, opened with
 * O_EXCL so that only a file made here is ever written, and moved into place once whole.
 * OwnedFiles keeps the temporary and finished names in two mutex-guarded lists, so a failed
 * capture can unlink exactly what it made. outputNameUsable judges a final name before writing and
 * again just before a replacing rename. writeAll loops over short writes, and probeWritable
 * creates and removes one temporary before any frame is drawn.
 */
#include "tools/capture/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

std::string errnoText(const std::string& path) { return path + ": " + std::strerror(errno); }

bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        // A write interrupted by a signal is retried; a return of 0 with bytes left counts as a
        // failure.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool outputNameUsable(const std::string& path, bool replace, std::string& error) {
    struct stat st;
    // lstat, not stat: a symbolic link is judged as itself, so a link even to a regular file is
    // refused below.
    if (::lstat(path.c_str(), &st) != 0) {
        // A missing name is free; any other lstat failure is reported with its errno text.
        if (errno == ENOENT) return true;
        error = "cannot write " + errnoText(path);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + " exists and is not a regular file; it is never replaced";
        return false;
    }
    // The mode, not access(): a read-only file stays so even for root.
    if ((st.st_mode & 0222) == 0) {
        error = path + " exists and is read-only; it is never replaced, even with --force";
        return false;
    }
    if (!replace) {
        error = path + " exists; --force replaces it";
        return false;
    }
    return true;
}

int OwnedFiles::createTemporary(const std::string& path, const char* suffix, std::string& temporary,
                                std::string& error) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    // sizeof counts the terminating NUL, so the 62 letters use indexes 0 to sizeof - 2, that is
    // 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = path + ".";
        for (int i = 0; i < 6; ++i) name += letters[pick(random)];
        name += suffix;
        // O_EXCL makes the open fail with EEXIST rather than open a file that already exists;
        // after 100 such collisions no name is taken.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // The name is recorded only once the file exists, so removeAll never unlinks a file it
            // did not create.
            std::lock_guard lock(mutex_);
            temporaries_.push_back(name);
            temporary = name;
            return fd;
        }
        if (errno != EEXIST) {
            error = "cannot write " + errnoText(name);
            return -1;
        }
    }
    error = "cannot write next to " + path + ": no free temporary name";
    return -1;
}

// Moves without ever replacing; link and unlink where the file system has
// no such rename.
static bool moveWithoutReplacing(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE fails with EEXIST if the name appeared; EINVAL or ENOSYS mean it is
    // unsupported, and link() is used instead, which also fails on an existing name.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

bool OwnedFiles::finish(const std::string& temporary, const std::string& path, bool replace, std::string& error) {
    bool moved = false;
    if (replace) {
        // rename overwrites, so the name is checked again just before; a refusal fills `error`
        // itself, and only a rename failure is reported from errno.
        moved = outputNameUsable(path, true, error) && std::rename(temporary.c_str(), path.c_str()) == 0;
        if (!moved && error.empty()) error = "cannot write " + errnoText(path);
    } else {
        moved = moveWithoutReplacing(temporary, path);
        // errno is the one left by the renameat2 or link call that failed.
        if (!moved) error = errno == EEXIST ? path + " appeared while the capture ran; --force replaces it"
                                            : "cannot write " + errnoText(path);
    }
    if (!moved) return false;
    std::lock_guard lock(mutex_);
    // Once moved, the name leaves the temporary list, so removeTemporary ignores it and removeAll
    // unlinks it under its final name.
    temporaries_.erase(std::remove(temporaries_.begin(), temporaries_.end(), temporary), temporaries_.end());
    finished_.push_back(path);
    return true;
}

void OwnedFiles::removeTemporary(const std::string& temporary) {
    std::lock_guard lock(mutex_);
    auto found = std::find(temporaries_.begin(), temporaries_.end(), temporary);
    if (found == temporaries_.end()) return;  // finished, or never ours
    ::unlink(temporary.c_str());
    temporaries_.erase(found);
}

std::string OwnedFiles::removeAll() {
    std::lock_guard lock(mutex_);
    size_t removed = 0;
    std::string left;
    for (const auto* names : {&temporaries_, &finished_}) {
        for (const std::string& name : *names) {
            // A name already gone counts as removed; two temporaries and one finished file, all
            // unlinked, give "the 3 files written were removed".
            if (::unlink(name.c_str()) == 0 || errno == ENOENT) ++removed;
            else left += (left.empty() ? "" : ", ") + errnoText(name);
        }
    }
    temporaries_.clear();
    finished_.clear();
    if (!left.empty()) return "could not remove " + left;
    if (removed == 0) return "nothing was written";
    return removed == 1 ? "the 1 file written was removed" : "the " + std::to_string(removed) + " files written were removed";
}

size_t OwnedFiles::finishedCount() {
    std::lock_guard lock(mutex_);
    return finished_.size();
}

bool probeWritable(const std::string& path, std::string& error) {
    OwnedFiles probe;
    std::string name;
    int fd = probe.createTemporary(path, ".part", name, error);
    if (fd < 0) return false;
    ::close(fd);
    // Unlinks the probe file; the returned message is not needed here.
    probe.removeAll();
    return true;
}
