/*
 * Turns a key's name into the virtual-key code that indexes keyDown: fixed names first, then one
 * letter or digit, then F1 to F24; an empty name gives -1.
 */
#include "platform/keys.h"

#include <cstring>
#include <strings.h>

int virtualKeyFromName(const char* name) {
    struct Named {
        const char* name;
        int code;
    };
    static const Named named[] = {
        {"Escape", 27}, {"Esc", 27}, {"Enter", 13}, {"Return", 13}, {"Space", 32},
        {"Tab", 9}, {"Backspace", 8}, {"Left", 37}, {"Up", 38}, {"Right", 39}, {"Down", 40},
    };
    // Compared without regard to case, so "esc" and "RETURN" match too.
    for (const Named& n : named)
        if (strcasecmp(name, n.name) == 0) return n.code;
    size_t length = std::strlen(name);
    // A lower-case letter maps to its upper case, "a" giving 'A'; any other single character falls
    // through to -1.
    if (length == 1) {
        char c = name[0];
        if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    }
    // "F" alone was already taken above as the letter. "F12" gives 111 + 12 = 123; "F0", "F25" and
    // "F1x" give -1.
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
