// The browser's music: "music.mp3" from the page's folder, fetched and
// decoded by the browser (backends/web/page/page.js) while the question is
// shown, played in a loop through the page's audio context. The heard
// position is the audio context's output timestamp, so the scenes follow
// what is heard.
// A missing or undecodable file leaves the show silent with one console
// line, as the desktop's stream does; every call then fails the same way
// (the position is negative, the length -1).
#include <emscripten/emscripten.h>

#include "audio/music.h"
#include "backends/web/web_backend.h"

EM_JS(double, pageMusicLength, (), { return Module.cinderveilPage.music.lengthSeconds(); });
EM_JS(void, pageMusicPlay, (), { Module.cinderveilPage.music.play(); });
EM_JS(double, pageMusicPosition, (), { return Module.cinderveilPage.music.positionSeconds(); });
EM_JS(void, pageMusicRelease, (), { Module.cinderveilPage.music.release(); });

static double openMusic() { return pageMusicLength(); }
static void playMusic() { pageMusicPlay(); }
static double musicPosition() { return pageMusicPosition(); }
static void releaseMusic() { pageMusicRelease(); }

const MusicControl pageMusicControl{openMusic, playMusic, musicPosition, releaseMusic};
