#include "tools/capture/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string errnoText(const std::string& path) { return path + ": " + std::strerror(errno); }

bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool probeWritable(const std::string& path, std::string& error) {
    std::string probe = path + ".part";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno == EEXIST) fd = ::open(probe.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) {
        error = "cannot write " + errnoText(probe);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}
