/*
 * Maps SDL keycodes, and key names, onto the virtual-key codes that index keyDown; -1 marks a key
 * that has no code.
 */
#include "shell/keys.h"

#include <SDL.h>

#include <cstring>
#include <strings.h>

int virtualKeyFromSdl(int key) {
    // Each range relies on SDL numbering those keys one after another, so the offset from the
    // first gives the rest: SDLK_c gives 'A' + 2 = 'C'.
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    // F1 gives 112 and F12 gives 123; F13 to F24 carry on from 124.
    if (key >= SDLK_F1 && key <= SDLK_F12) return 112 + (key - SDLK_F1);
    if (key >= SDLK_F13 && key <= SDLK_F24) return 124 + (key - SDLK_F13);
    // Keypad 1 to 9 run upward from 97; keypad 0 is matched separately below.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 97 + (key - SDLK_KP_1);
    switch (key) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    // Both Enter keys share one code, as does each left and right modifier pair, so keyDown cannot
    // tell them apart.
    case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL: case SDLK_RCTRL: return 17;
    case SDLK_LALT: case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_CAPSLOCK: return 20;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_PRINTSCREEN: return 44;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    case SDLK_KP_0: return 96;
    case SDLK_KP_MULTIPLY: return 106;
    case SDLK_KP_PLUS: return 107;
    case SDLK_KP_MINUS: return 109;
    case SDLK_KP_PERIOD: return 110;
    case SDLK_KP_DIVIDE: return 111;
    case SDLK_NUMLOCKCLEAR: return 144;
    case SDLK_SCROLLLOCK: return 145;
    default: return -1;
    }
}

// The same rules as in the platform's copy: fixed names without regard to case, then one letter or
// digit, then F1 to F24 as 111 + n.
int virtualKeyFromName(const char* name) {
    struct Named {
        const char* name;
        int code;
    };
    static const Named named[] = {
        {"Escape", 27}, {"Esc", 27}, {"Enter", 13}, {"Return", 13}, {"Space", 32},
        {"Tab", 9}, {"Backspace", 8}, {"Left", 37}, {"Up", 38}, {"Right", 39}, {"Down", 40},
    };
    for (const Named& n : named)
        if (strcasecmp(name, n.name) == 0) return n.code;
    size_t length = std::strlen(name);
    if (length == 1) {
        char c = name[0];
        // "q" and "Q" both give 'Q'.
        if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    }
    // "F" alone is the letter; "F7" gives 118, while "F0", "F25" and "F9x" give -1.
    if ((name[0] == 'F' || name[0] == 'f') && length >= 2 && length <= 3) {
        int n = 0;
        for (size_t i = 1; i < length; ++i) {
            if (name[i] < '0' || name[i] > '9') return -1;
            n = n * 10 + (name[i] - '0');
        }
        if (n >= 1 && n <= 24) return 111 + n;
    }
    return -1;
}
