// The SDL backend's translation of SDL's key codes and events into the
// show's, through the real SDL event queue. The one test that includes SDL.
#include <SDL.h>
#include <gtest/gtest.h>

#include "app/window.h"
#include "backends/sdl/sdl_backend.h"

namespace {
TEST(Keys, SdlKeysMapToWindowsCodes) {
    const struct {
        int sdl, code;
    } cases[] = {
        {SDLK_ESCAPE, 27}, {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_F1, 112},
        {SDLK_F12, 123},   {SDLK_a, 'A'},     {SDLK_9, '9'},       {SDLK_KP_1, 97},
        {SDLK_SPACE, 32},  {SDLK_LEFT, 37},   {SDLK_MENU, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(virtualKeyFromSdl(c.sdl), c.code) << SDL_GetKeyName(c.sdl);
}

// The loop takes one event per pass; these push events and take them one at
// a time, as the loop does.
class WindowEvents : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        active = true;
        settleKeyReleases();
        for (int32_t& k : keyDown) k = 0;
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }
    static bool take(SDL_Event e) {
        bool quit = false;
        // SDL ends each poll cycle with an empty answer; finish the last one
        // so that the pushed event comes first.
        while (takeOneEvent(quit)) {
        }
        SDL_PushEvent(&e);
        EXPECT_TRUE(takeOneEvent(quit));
        return quit;
    }
    static SDL_Event key(Uint32 type, SDL_Keycode sym) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        return e;
    }
    static SDL_Event window(Uint8 what, int data1 = 0, int data2 = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.data1 = data1;
        e.window.data2 = data2;
        return e;
    }
};

TEST_F(WindowEvents, ActivitySizeAndQuit) {
    bool quit = false;
    EXPECT_FALSE(takeOneEvent(quit));  // an empty queue
    EXPECT_FALSE(take(window(SDL_WINDOWEVENT_FOCUS_LOST)));
    EXPECT_TRUE(active);  // losing the focus keeps drawing
    take(window(SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_FALSE(active);
    take(window(SDL_WINDOWEVENT_RESTORED));
    EXPECT_TRUE(active);
    const int width = windowWidth, height = windowHeight, drawWidth = screenWidth, drawHeight = screenHeight;
    take(window(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 360));
    EXPECT_EQ(windowWidth, 640);
    EXPECT_EQ(screenWidth, 640);
    EXPECT_EQ(windowHeight, 360);
    EXPECT_EQ(screenHeight, 360);
    windowWidth = width, windowHeight = height, screenWidth = drawWidth, screenHeight = drawHeight;
    SDL_Event quitEvent{};
    quitEvent.type = SDL_QUIT;
    EXPECT_TRUE(take(quitEvent));
}

TEST_F(WindowEvents, ReleaseWaitsForOneIdlePass) {
    // Pressed and released between two idle passes: the next pass sees it held.
    take(key(SDL_KEYDOWN, SDLK_ESCAPE));
    take(key(SDL_KEYUP, SDLK_ESCAPE));
    EXPECT_EQ(keyDown[27], 1);
    settleKeyReleases();
    EXPECT_EQ(keyDown[27], 0);
    // Held across an idle pass: the release applies at once.
    take(key(SDL_KEYDOWN, SDLK_RETURN));
    settleKeyReleases();
    EXPECT_EQ(keyDown[13], 1);
    take(key(SDL_KEYUP, SDLK_RETURN));
    EXPECT_EQ(keyDown[13], 0);
}

}  // namespace
