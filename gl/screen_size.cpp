/*
 * Parses width-by-height text into two ints within the accepted range, and spells that range out
 * for messages.
 */
#include "gl/screen_size.h"

#include <charconv>

namespace {

enum class Side { Read, NotDigits, TooLarge };

Side readSide(std::string_view digits, int& side) {
    // Empty sides fail here, so "x720" and "1280x" are both NotDigits.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return Side::NotDigits;
    // Digits only: from_chars can fail only on a number beyond an int.
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), side);
    return result.ec == std::errc{} ? Side::Read : Side::TooLarge;
}

}  // namespace

ScreenSizeText parseScreenSize(std::string_view text, int& width, int& height) {
    // The capture tool has always taken "1280X720" too.
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return ScreenSizeText::NotWidthByHeight;
    int w = 0, h = 0;
    const Side first = readSide(text.substr(0, x), w);
    const Side second = readSide(text.substr(x + 1), h);
    // NotDigits is tested before TooLarge, so "abcx99999999999" reports NotWidthByHeight rather
    // than OutOfRange.
    if (first == Side::NotDigits || second == Side::NotDigits) return ScreenSizeText::NotWidthByHeight;
    if (first == Side::TooLarge || second == Side::TooLarge) return ScreenSizeText::OutOfRange;
    if (w < minimumScreenSide || h < minimumScreenSide || w > maximumScreenWidth || h > maximumScreenHeight)
        return ScreenSizeText::OutOfRange;
    // The outputs are written only here, so a rejected text leaves the caller's values untouched.
    width = w;
    height = h;
    return ScreenSizeText::Accepted;
}

std::string screenSizeLimits() {
    const std::string least = std::to_string(minimumScreenSide);
    return least + "x" + least + " to " + std::to_string(maximumScreenWidth) + "x" +
           std::to_string(maximumScreenHeight);
}
