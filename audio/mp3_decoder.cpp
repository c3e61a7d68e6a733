/*
 * Supplies the decoder in place until an entry point installs another: each of its three functions
 * returns Unreadable with the same reason and ignores its arguments. constinit makes mp3Decoder
 * hold it before any dynamic initialisation runs.
 */
#include "audio/mp3_decoder.h"

namespace {

constexpr const char* noDecoder = "this build has no MP3 decoder";

OpenedMusic cannotOpen(const char*, int, bool) {
    OpenedMusic opened;
    opened.failure = DecodeFailure::Unreadable;
    opened.reason = noDecoder;
    return opened;
}

DecodedAudio cannotDecode() {
    DecodedAudio audio;
    audio.failure = DecodeFailure::Unreadable;
    audio.reason = noDecoder;
    return audio;
}
DecodedAudio cannotDecodeFile(const char*, int) { return cannotDecode(); }
DecodedAudio cannotDecodeMemory(const uint8_t*, size_t, int) { return cannotDecode(); }

}  // namespace

constexpr Mp3Decoder noMp3Decoder{cannotOpen, cannotDecodeFile, cannotDecodeMemory};
constinit Mp3Decoder mp3Decoder = noMp3Decoder;
