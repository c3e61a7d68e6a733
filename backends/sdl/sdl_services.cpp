// SDL platform services: message boxes, the high-resolution counter and the
// GL entry-point lookup, behind the plain pointers of platform/services.h.
//
// Does: modal boxes owned by no window (Yes/No questions, information and
// error boxes); the performance counter; lookup in the current GL context.
// Does not: a question icon (the information icon stands in), boxes without
// a display (said on standard error instead).
// Depends on: SDL2 (its message boxes need an X11 core font on X11).
#include "backends/sdl/sdl_backend.h"
#include "platform/services.h"

#include <SDL.h>

#include "platform/message_box_report.h"

bool sdlMessageBox(const char* text, const char* caption, MessageBoxKind kind) {
    if (kind != MessageBoxKind::Question) {
        Uint32 flags = kind == MessageBoxKind::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
        if (SDL_ShowSimpleMessageBox(flags, caption, text, nullptr) != 0)
            reportUnshownBox(text, caption, kind, SDL_GetError());
        return true;
    }
    // SDL has no question icon; the information box stands in for it.
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.title = caption;
    box.message = text;
    box.numbuttons = 2;
    box.buttons = buttons;
    int pressed = 0;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) {
        reportUnshownBox(text, caption, kind, SDL_GetError());
        return false;
    }
    return pressed == 1;
}

static int64_t sdlFrequency() { return static_cast<int64_t>(SDL_GetPerformanceFrequency()); }
static int64_t sdlCount() { return static_cast<int64_t>(SDL_GetPerformanceCounter()); }

const CounterSource sdlCounter{sdlFrequency, sdlCount};

void* sdlGlLookup(const char* name) { return SDL_GL_GetProcAddress(name); }

