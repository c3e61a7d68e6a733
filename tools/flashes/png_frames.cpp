// A PNG sequence's frames through stb_image: the files that the pattern's
// %d field matches, in the order of their numbers.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

// A private copy of the decoder with stdio, beside the show's own, which
// reads from memory only.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include "tools/flashes/frame_source.h"

namespace fs = std::filesystem;

namespace {
// The pattern split at its one %d field (with an optional zero flag and
// width): the folder, and the file name's text before and after the number.
struct NamePattern {
    fs::path folder;
    std::string before, after, field;
};

std::optional<NamePattern> splitPattern(const std::string& pattern) {
    const fs::path path(pattern);
    const std::string name = path.filename().string();
    const size_t percent = name.find('%');
    if (percent == std::string::npos) return std::nullopt;
    size_t i = percent + 1;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
    if (i >= name.size() || name[i] != 'd' || name.find('%', i) != std::string::npos) return std::nullopt;
    if (path.parent_path().string().find('%') != std::string::npos) return std::nullopt;
    NamePattern p;
    p.folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    p.before = name.substr(0, percent);
    p.field = name.substr(percent, i + 1 - percent);
    p.after = name.substr(i + 1);
    return p;
}

// The number in a file name that the pattern matches.
std::optional<int64_t> numberIn(const std::string& name, const NamePattern& p) {
    if (name.size() <= p.before.size() + p.after.size()) return std::nullopt;
    if (name.compare(0, p.before.size(), p.before) != 0) return std::nullopt;
    if (name.compare(name.size() - p.after.size(), p.after.size(), p.after) != 0) return std::nullopt;
    const std::string digits = name.substr(p.before.size(), name.size() - p.before.size() - p.after.size());
    if (digits.size() > 12 || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(c); }))
        return std::nullopt;
    return std::stoll(digits);
}

class PngFrames : public FrameSource {
public:
    PngFrames(NamePattern pattern, std::vector<std::pair<int64_t, fs::path>> files)
        : pattern_(std::move(pattern)), files_(std::move(files)) {}

    // Reads the first frame for the size.
    bool open(std::string& error) {
        if (!load(0, first_, error)) return false;
        return true;
    }

    bool next(std::vector<uint8_t>& rgb, std::string& error) override {
        if (index_ >= files_.size()) return false;
        if (index_ == 0) {
            rgb.swap(first_);
            ++index_;
            return true;
        }
        return load(index_++, rgb, error);
    }

private:
    bool load(size_t index, std::vector<uint8_t>& rgb, std::string& error) {
        const std::string name = files_[index].second.string();
        if (index > 0 && files_[index].first != files_[index - 1].first + 1) {
            char missing[64];
            std::snprintf(missing, sizeof missing, pattern_.field.c_str(), int(files_[index - 1].first + 1));
            error = (pattern_.folder / (pattern_.before + missing + pattern_.after)).string() +
                    ": missing from the sequence";
            return false;
        }
        int w = 0, h = 0, channels = 0;
        stbi_uc* pixels = stbi_load(name.c_str(), &w, &h, &channels, 3);
        if (!pixels) {
            error = name + ": not a PNG that can be read (" + stbi_failure_reason() + ")";
            return false;
        }
        if (index == 0) {
            width = w;
            height = h;
        }
        const bool sameSize = w == width && h == height;
        if (sameSize) rgb.assign(pixels, pixels + size_t(w) * size_t(h) * 3);
        stbi_image_free(pixels);
        if (!sameSize) {
            error = name + ": " + std::to_string(w) + " x " + std::to_string(h) + " pixels, not " +
                    std::to_string(width) + " x " + std::to_string(height) + " as the first frame";
            return false;
        }
        return true;
    }

    NamePattern pattern_;
    std::vector<std::pair<int64_t, fs::path>> files_;
    std::vector<uint8_t> first_;
    size_t index_ = 0;
};
}  // namespace

std::unique_ptr<FrameSource> openPngSequence(const std::string& pattern, std::string& error) {
    auto p = splitPattern(pattern);
    if (!p) {
        error = pattern + ": a PNG sequence is named with one %d field in the file name, like frame-%05d.png";
        return nullptr;
    }
    std::error_code failure;
    std::vector<std::pair<int64_t, fs::path>> files;
    for (const auto& entry : fs::directory_iterator(p->folder, failure)) {
        if (auto number = numberIn(entry.path().filename().string(), *p)) files.emplace_back(*number, entry.path());
    }
    if (failure) {
        error = p->folder.string() + ": " + failure.message();
        return nullptr;
    }
    if (files.empty()) {
        error = pattern + ": no file matches";
        return nullptr;
    }
    std::sort(files.begin(), files.end());
    auto sequence = std::make_unique<PngFrames>(*p, files);
    sequence->firstNumber = files.front().first;
    if (!sequence->open(error)) return nullptr;
    return sequence;
}
