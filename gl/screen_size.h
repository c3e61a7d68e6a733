// A drawing size asked for in text, as the capture tool's --size and the
// browser page's size= give it, and the sizes the show accepts there: from
// 64x64 to 7680x4320 (8K UHD).
#pragma once
#include <string>
#include <string_view>

constexpr int minimumScreenSide = 64;
constexpr int maximumScreenWidth = 7680, maximumScreenHeight = 4320;

enum class ScreenSizeText { Accepted, NotWidthByHeight, OutOfRange };

// "1280x720": decimal digits, an x (or X), decimal digits, and nothing else
// (no sign, space or unit). A number too large for an int is out of
// range, never wrapped. Sets width and height only when accepted.
ScreenSizeText parseScreenSize(std::string_view text, int& width, int& height);

// "64x64 to 7680x4320", for usage texts and messages.
std::string screenSizeLimits();
