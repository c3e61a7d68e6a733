// Win32 window backend: the live window, its WGL context and its message
// queue, behind the plain table of platform/window_backend.h.
//
// Does: the window class "quorrin" with icon resource 220; full screen by
// ChangeDisplaySettingsA to the screen size at 32 bits, silently windowed
// where that mode cannot be set; a pop-up window for full screen, a
// captioned one without sizing frame, minimise or maximise box otherwise,
// whose client area is exactly the requested size; the pixel format and a
// WGL context; the window procedure's activation, screen-saver and
// monitor-power commands, close, keys and sizes, handed to the loop as
// events; each failed release at shutdown said in a "SHUTDOWN ERROR" box;
// vertical sync through WGL_EXT_swap_control, adaptive where
// WGL_EXT_swap_control_tear is offered.
// Does not: a second window, resizing by the user, input other than the
// keyboard, more than one monitor, a context of a chosen GL version (WGL
// gives what the driver makes: a compatibility context).
// Depends on: user32, gdi32 and opengl32 only.
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <deque>

#include "backends/win32/win32_backend.h"
#include "platform/services.h"
#include "platform/window_backend.h"

namespace {

constexpr char className[] = "quorrin";
constexpr int iconResource = 220;
constexpr int colourBits = 32;

HINSTANCE instance = nullptr;
bool classRegistered = false;
HWND window = nullptr;
HDC deviceContext = nullptr;
HGLRC renderingContext = nullptr;

// What the window procedure saw, in order, until the loop takes it: it runs
// inside message dispatch and inside the creation calls that send messages.
std::deque<WindowEvent> pendingEvents;

void reportShutdownFailure(const char* text) {
    showMessageBox(text, "SHUTDOWN ERROR", MessageBoxKind::Information);
}

void pushEvent(WindowEvent::Kind kind, WindowEvent event = {}) {
    event.kind = kind;
    pendingEvents.push_back(event);
}

LRESULT CALLBACK windowProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE: {
        // The high word tells a minimised window; losing the focus alone
        // keeps the show drawing.
        WindowEvent event;
        event.drawing = HIWORD(wParam) == 0;
        pushEvent(WindowEvent::Kind::Activity, event);
        return 0;
    }
    case WM_SYSCOMMAND:
        // Neither the screen saver nor monitor power-saving interrupts the show.
        if ((wParam & 0xfff0) == SC_SCREENSAVE || (wParam & 0xfff0) == SC_MONITORPOWER) return 0;
        break;
    case WM_CLOSE:
        PostQuitMessage(0);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP: {
        WindowEvent event;
        event.key = static_cast<int>(wParam & 0xff);
        pushEvent(message == WM_KEYDOWN ? WindowEvent::Kind::KeyDown : WindowEvent::Kind::KeyUp, event);
        return 0;
    }
    case WM_SIZE: {
        // A minimise sends 0 x 0, which is stored like any other size.
        WindowEvent event;
        event.width = LOWORD(lParam);
        event.height = HIWORD(lParam);
        pushEvent(WindowEvent::Kind::Resize, event);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcA(handle, message, wParam, lParam);
}

bool openDisplay() {
    instance = GetModuleHandleA(nullptr);
    return GetSystemMetrics(SM_CXSCREEN) > 0 && GetSystemMetrics(SM_CYSCREEN) > 0;
}

void closeDisplay() { pendingEvents.clear(); }

bool readDesktopSize(int& width, int& height) {
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
    return width > 0 && height > 0;
}

bool registerClass() {
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(iconResource));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = className;
    classRegistered = RegisterClassA(&windowClass) != 0;
    return classRegistered;
}

// The display mode of the screen size at 32 bits; false when the system
// refuses it (the show then runs in a window).
bool switchDisplayMode(int width, int height) {
    DEVMODEA mode{};
    // 148 bytes: the record as it was before the panning fields, which
    // every Windows version accepts; nothing after them is used.
    mode.dmSize = offsetof(DEVMODEA, dmPanningWidth);
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = colourBits;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

bool openWindow(const char* title, int x, int y, int width, int height, bool& fullscreen) {
    if (!registerClass()) return false;
    if (fullscreen && !switchDisplayMode(width, height)) fullscreen = false;  // silently windowed

    DWORD extendedStyle = WS_EX_APPWINDOW;
    DWORD style = WS_POPUP;
    if (!fullscreen) {
        extendedStyle |= WS_EX_CLIENTEDGE;
        style = WS_OVERLAPPEDWINDOW & ~(WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    }
    if (fullscreen) ShowCursor(FALSE);  // shown again with the desktop's mode
    // The outer size for the frame the window really has, so that the
    // client area is the requested size (as on the other backends).
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, style, FALSE, extendedStyle);
    window = CreateWindowExA(extendedStyle, className, title, style, x, y, outer.right - outer.left,
                             outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
    if (!window) return false;
    deviceContext = GetDC(window);
    return deviceContext && setShowPixelFormat(deviceContext);
}

bool createContext() {
    renderingContext = wglCreateContext(deviceContext);
    return renderingContext && wglMakeCurrent(deviceContext, renderingContext);
}

// An entry point of the current context's driver, or null.
template <typename Function>
Function wglEntryPoint(const char* name) {
    return reinterpret_cast<Function>(win32GlLookup(name));
}

// Whether the driver's WGL extension string names `extension` as a whole
// word (WGL_EXT_swap_control is the start of WGL_EXT_swap_control_tear).
bool hasWglExtension(const char* extension) {
    using ArbExtensions = const char*(WINAPI*)(HDC);
    using ExtExtensions = const char*(WINAPI*)();
    const char* list = nullptr;
    if (auto arb = wglEntryPoint<ArbExtensions>("wglGetExtensionsStringARB"))
        list = arb(deviceContext);
    else if (auto ext = wglEntryPoint<ExtExtensions>("wglGetExtensionsStringEXT"))
        list = ext();
    if (!list) return false;
    const size_t length = std::strlen(extension);
    for (const char* at = std::strstr(list, extension); at; at = std::strstr(at + 1, extension)) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

// wglSwapIntervalEXT is there only when the driver offers
// WGL_EXT_swap_control; without it the swap stays as the driver has it.
int requestVsync() {
    using SwapInterval = BOOL(WINAPI*)(int);
    const auto setSwapInterval = wglEntryPoint<SwapInterval>("wglSwapIntervalEXT");
    if (!setSwapInterval) return 0;
    if (hasWglExtension("WGL_EXT_swap_control_tear") && setSwapInterval(-1)) return -1;
    return setSwapInterval(1) ? 1 : 0;
}

// The class carries icon resource 220; there is nothing more to set.
void setIcon(const unsigned char*, int, int) {}

void showWindow() {
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(window);
}

void readDrawableSize(int& width, int& height) {
    RECT client{};
    if (!GetClientRect(window, &client)) return;
    width = client.right - client.left;
    height = client.bottom - client.top;
}

// One queued message per call, or one event the window procedure saw while
// the window was being made.
bool takeEvent(WindowEvent& event) {
    event = WindowEvent{};
    if (pendingEvents.empty()) {
        MSG message;
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
        if (message.message == WM_QUIT) {
            event.kind = WindowEvent::Kind::Quit;
            return true;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
        if (pendingEvents.empty()) return true;  // an Other event
    }
    event = pendingEvents.front();
    pendingEvents.pop_front();
    return true;
}

void swapBuffers() { SwapBuffers(deviceContext); }

void restoreDisplayMode() {
    ChangeDisplaySettingsA(nullptr, 0);
    ShowCursor(TRUE);
}

bool hasContext() { return renderingContext != nullptr; }

bool unbindContext() { return wglMakeCurrent(nullptr, nullptr); }

void deleteContext() {
    if (!wglDeleteContext(renderingContext)) reportShutdownFailure("Release Rendering Context Failed.");
    renderingContext = nullptr;
}

// The device context, the window and the class, each reported when its
// release fails.
void destroyWindow() {
    if (deviceContext && !ReleaseDC(window, deviceContext)) reportShutdownFailure("Release Device Context Failed.");
    deviceContext = nullptr;
    if (window && !DestroyWindow(window)) reportShutdownFailure("Could Not Release hWnd.");
    window = nullptr;
    if (classRegistered && !UnregisterClassA(className, instance)) reportShutdownFailure("Could Not Unregister Class.");
    classRegistered = false;
}

} // namespace

bool setShowPixelFormat(HDC device) {
    static const PIXELFORMATDESCRIPTOR pixelFormat = {
        sizeof(PIXELFORMATDESCRIPTOR), 1,
        PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER,
        PFD_TYPE_RGBA, colourBits,
        0, 0, 0, 0, 0, 0,  // colour bits and shifts
        0, 0,              // no alpha
        0, 0, 0, 0, 0,     // no accumulation
        16,                // depth
        0, 0,              // no stencil, no auxiliary buffers
        PFD_MAIN_PLANE, 0, 0, 0, 0,
    };
    const int format = ChoosePixelFormat(device, &pixelFormat);
    return format != 0 && SetPixelFormat(device, format, &pixelFormat);
}

const WindowBackend win32WindowBackend{
    .openDisplay = openDisplay,
    .closeDisplay = closeDisplay,
    .readDesktopSize = readDesktopSize,
    .openWindow = openWindow,
    .createContext = createContext,
    .setIcon = setIcon,
    .showWindow = showWindow,
    .readDrawableSize = readDrawableSize,
    .takeEvent = takeEvent,
    .swapBuffers = swapBuffers,
    .restoreDisplayMode = restoreDisplayMode,
    .release = {hasContext, unbindContext, deleteContext, destroyWindow},
    .requestVsync = requestVsync,
};
