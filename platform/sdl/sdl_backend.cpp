// The real-window backend: a resizable window showing the screen surface scaled to fit,
// keyboard and mouse mapped onto the layer's input, the system clipboard.
#include <SDL.h>
#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/display.h"
#include "platform/win32/gdi.h"
#include "platform/win32/user.h"
#include "platform/winmm/wave_internal.h"

namespace win32 {

namespace {

// Shows the program's screen surface in one SDL window and turns SDL events into the layer's
// mouse, key and window messages. The layer reaches it through the kSdl function table; Open
// builds the window and renderer, Poll drains input, Present uploads and draws a frame, and Close
// undoes it all. They share g_sdl, whose null pointers mean "not open" or "not made yet". Present
// also sets the logical size that makes SDL report mouse positions in screen coordinates, so input
// depends on a frame having been presented.
struct Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0, depth = 0;
    SDL_Cursor* cursor = nullptr;
    bool left = false, right = false;
    std::vector<uint32_t> converted;
} g_sdl;

// Returns 0 for a key without a mapping, and Poll then drops the event. Letters and digits have
// virtual key codes equal to their upper-case ASCII characters, so SDLK_c gives 'A' + 2 = 'C'.
// Left and right modifiers share one code.
int VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return VK_RETURN;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_TAB: return VK_TAB;
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_DELETE: return VK_DELETE;
        case SDLK_HOME: return VK_HOME;
        case SDLK_END: return VK_END;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_UP: return VK_UP;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_KP_PLUS: return VK_ADD;
        case SDLK_KP_MINUS: return VK_SUBTRACT;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT: return VK_MENU;
        // Without a key code of their own their characters, a path's slashes and dots among
        // them, would never be typed.
        case SDLK_SEMICOLON: return VK_OEM_1;
        case SDLK_EQUALS: return VK_OEM_PLUS;
        case SDLK_COMMA: return VK_OEM_COMMA;
        case SDLK_MINUS: return VK_OEM_MINUS;
        case SDLK_PERIOD: return VK_OEM_PERIOD;
        case SDLK_SLASH: return VK_OEM_2;
        case SDLK_BACKQUOTE: return VK_OEM_3;
        case SDLK_LEFTBRACKET: return VK_OEM_4;
        case SDLK_BACKSLASH: return VK_OEM_5;
        case SDLK_RIGHTBRACKET: return VK_OEM_6;
        case SDLK_QUOTE: return VK_OEM_7;
        default: return 0;
    }
}

// The character a key types, in the Windows character set (ASCII is enough for the
// program's text fields, the drive letter and a file dialog's path).
char Typed(SDL_Keycode key, Uint16 modifiers) {
    // With Ctrl or Alt held the key is a command, so only its key code is passed on and no
    // character.
    if (modifiers & (KMOD_CTRL | KMOD_ALT)) return 0;
    if (key >= SDLK_a && key <= SDLK_z) {
        // Shift and Caps Lock cancel each other: either alone gives a capital, both together a
        // small letter.
        bool upper = ((modifiers & KMOD_SHIFT) != 0) != ((modifiers & KMOD_CAPS) != 0);
        return static_cast<char>((upper ? 'A' : 'a') + (key - SDLK_a));
    }
    // For printable keys SDL's key code is the ASCII value of the unshifted character.
    if (key >= 32 && key < 127) {
        // A US keyboard's shifted punctuation and digits.
        static const char plain[] = "`1234567890-=[]\\;',./", shifted[] = "~!@#$%^&*()_+{}|:\"<>?";
        // The two strings must stay aligned position by position: Shift with 2 finds index 2 and
        // gives '@'. A key missing from the first, such as space, types itself. The key is at
        // least 32 here, so strchr cannot match the terminating NUL.
        const char* at = std::strchr(plain, static_cast<char>(key));
        if (at && (modifiers & KMOD_SHIFT)) return shifted[at - plain];
        return static_cast<char>(key);
    }
    if (key == SDLK_RETURN) return '\r';
    if (key == SDLK_BACKSPACE) return '\b';
    return 0;
}

void PutClipboard(const char* text) { SDL_SetClipboardText(text); }

bool GetClipboard(std::string& text) {
    if (!SDL_HasClipboardText()) return false;
    // SDL hands over an allocated copy, which has to go back through SDL_free once its text is
    // taken. On a false return the caller's string is untouched.
    char* got = SDL_GetClipboardText();
    if (!got) return false;
    text = got;
    SDL_free(got);
    return true;
}

const ClipboardBackend kClipboard = {PutClipboard, GetClipboard};

// SDL falls back to a driver that shows nothing when no display is reachable; a window nobody
// can see would run until killed.
bool ShowsNothing(const char* driver) {
    // A driver named in the environment is a deliberate choice and is accepted, even one that
    // shows nothing.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && *asked) return false;
    return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// On failure each exit releases what was made before it and shuts the subsystems down again, so
// the caller need not call Close.
bool Open(int width, int height) {
    // Without a Wayland display, asking for one only adds its library's complaint to ours.
    if (!SDL_getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    // SDL picks its driver during initialisation, so this can only be asked afterwards.
    if (ShowsNothing(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    g_sdl.window = SDL_CreateWindow("KV3", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                    height, SDL_WINDOW_RESIZABLE);
    if (!g_sdl.window) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    g_sdl.renderer = SDL_CreateRenderer(g_sdl.window, -1, 0);
    // The first attempt takes whichever renderer SDL prefers; drawing in software is the fallback.
    if (!g_sdl.renderer) g_sdl.renderer = SDL_CreateRenderer(g_sdl.window, -1, SDL_RENDERER_SOFTWARE);
    if (!g_sdl.renderer) {
        SDL_DestroyWindow(g_sdl.window);
        g_sdl.window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    // SDL reads this hint when a texture is created, so it has to be set before Present makes the
    // first one.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SetClipboardBackend(&kClipboard);
    return true;
}

void Close() {
    // The clipboard functions need SDL's video subsystem, so they are withdrawn before it goes.
    SetClipboardBackend(nullptr);
    if (g_sdl.cursor) SDL_FreeCursor(g_sdl.cursor);
    // Textures belong to the renderer and the renderer to the window, so they are released in that
    // order.
    if (g_sdl.texture) SDL_DestroyTexture(g_sdl.texture);
    if (g_sdl.renderer) SDL_DestroyRenderer(g_sdl.renderer);
    if (g_sdl.window) SDL_DestroyWindow(g_sdl.window);
    // Clears the pointers, the remembered size and the button states, so a later Open starts
    // afresh and Present does nothing until then.
    g_sdl = {};
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Poll() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            // With no active window there is nobody to ask, and the request is dropped.
            case SDL_QUIT:
                // As the system's close command: the active window decides.
                if (HWND active = GetActiveWindow()) PostMessage(active, WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) SetApplicationActive(true);
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) SetApplicationActive(false);
                break;
            case SDL_MOUSEMOTION:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                int x = event.type == SDL_MOUSEMOTION ? event.motion.x : event.button.x;
                int y = event.type == SDL_MOUSEMOTION ? event.motion.y : event.button.y;
                // The buttons as of this event: the device's state has already moved on
                // when a press and its release arrive together.
                if (event.type != SDL_MOUSEMOTION) {
                    // Only the left and right buttons are tracked. Another button still reports
                    // the position, with both states as they were.
                    bool down = event.type == SDL_MOUSEBUTTONDOWN;
                    if (event.button.button == SDL_BUTTON_LEFT) g_sdl.left = down;
                    if (event.button.button == SDL_BUTTON_RIGHT) g_sdl.right = down;
                }
                InjectMouse(x, y, g_sdl.left, g_sdl.right);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                int vk = VirtualKey(event.key.keysym.sym);
                if (!vk) break;
                bool down = event.type == SDL_KEYDOWN;
                // Only a press carries a character: Shift with a sends 'A' as both code and
                // character, and its release sends the code with 0. Presses that SDL repeats for a
                // held key pass through as further presses.
                InjectKey(vk, down, down ? Typed(event.key.keysym.sym, event.key.keysym.mod) : 0);
                break;
            }
            default: break;
        }
    }
}

void Present() {
    ScreenSurface screen = GetScreenSurface();
    if (!g_sdl.renderer || !screen.pixels) return;
    // The texture must match the surface in size and depth, so a display mode change, or an
    // earlier failure to create it, makes a new one here.
    if (!g_sdl.texture || screen.width != g_sdl.width || screen.height != g_sdl.height ||
        screen.bitsPerPixel != g_sdl.depth) {
        if (g_sdl.texture) SDL_DestroyTexture(g_sdl.texture);
        // Depths other than 16 use a 32-bit format, matching the uint32_t pixels converted below.
        Uint32 format = screen.bitsPerPixel == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
        g_sdl.texture = SDL_CreateTexture(g_sdl.renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                          screen.width, screen.height);
        g_sdl.width = screen.width;
        g_sdl.height = screen.height;
        g_sdl.depth = screen.bitsPerPixel;
        // Letterboxed scaling; mouse positions come back in screen coordinates.
        SDL_RenderSetLogicalSize(g_sdl.renderer, screen.width, screen.height);
        if (!g_sdl.texture) return;
    }
    if (screen.bitsPerPixel == 16) {
        // The surface already has the texture's 16-bit layout and goes up as it is; its own pitch
        // allows for padding at the row ends.
        SDL_UpdateTexture(g_sdl.texture, nullptr, screen.pixels, screen.pitch);
    } else {
        g_sdl.converted.resize(static_cast<size_t>(screen.width) * screen.height);
        ReadScreenRgb(g_sdl.converted.data());
        // The converted rows are packed without padding, four bytes a pixel: a width of 640 gives
        // a pitch of 2560.
        SDL_UpdateTexture(g_sdl.texture, nullptr, g_sdl.converted.data(), screen.width * 4);
    }
    SDL_SetRenderDrawColor(g_sdl.renderer, 0, 0, 0, 255);
    // Clearing to black each frame also paints the bars beside the picture, which the copy does
    // not reach.
    SDL_RenderClear(g_sdl.renderer);
    SDL_RenderCopy(g_sdl.renderer, g_sdl.texture, nullptr, nullptr);
    SDL_RenderPresent(g_sdl.renderer);
}

void SetTitle(const char* title) {
    // A null or empty title falls back to the name the window was created with.
    if (g_sdl.window) SDL_SetWindowTitle(g_sdl.window, title && *title ? title : "KV3");
}

void SetCursorImage(const ImageTemplate* image) {
    if (!g_sdl.window) return;
    if (!image) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    // The surface borrows the image's pixels without copying them, and the cast is there only
    // because SDL takes a non-const pointer. The cursor made from it keeps its own copy, so the
    // surface can be freed at once.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(image->argb), image->width, image->height, 32, image->width * 4,
        SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, image->hotX, image->hotY);
    SDL_FreeSurface(surface);
    if (!cursor) return;
    SDL_SetCursor(cursor);
    SDL_ShowCursor(SDL_ENABLE);
    // The old cursor is freed only after the new one is in use. If making the new one fails, the
    // old one stays.
    if (g_sdl.cursor) SDL_FreeCursor(g_sdl.cursor);
    g_sdl.cursor = cursor;
}

void Beep(UINT) { SdlAudioBeep(); }

int ShowBox(const char* text, const char* caption, UINT type) {
    SDL_MessageBoxButtonData ok{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"};
    SDL_MessageBoxButtonData buttons[2] = {ok, {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"}};
    int count = 1;
    // The low four bits of the type choose the buttons and the next four the icon. A button set
    // not handled here shows OK alone.
    if ((type & 0xF) == MB_OKCANCEL) count = 2;
    if ((type & 0xF) == MB_YESNO) {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
        count = 2;
    }
    Uint32 flags = (type & 0xF0) == MB_ICONHAND ? SDL_MESSAGEBOX_ERROR
                   : (type & 0xF0) == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                                          : SDL_MESSAGEBOX_INFORMATION;
    SDL_MessageBoxData box{flags, g_sdl.window, caption ? caption : "", text ? text : "", count,
                           buttons, nullptr};
    // The box runs its own event loop, which never sees the quit event SDL makes of SIGINT and
    // SIGTERM: while it is open they end the program as they would without SDL.
    struct sigaction fallback {
    }, previousInt{}, previousTerm{};
    // The rest of the structure is zeroed, so no flags are set and no extra signals are blocked.
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGINT, &fallback, &previousInt);
    sigaction(SIGTERM, &fallback, &previousTerm);
    int pressed = IDOK;
    int failed = SDL_ShowMessageBox(&box, &pressed);
    // The saved handlers go back before any return, so SDL turns these signals into quit events
    // again.
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    if (failed != 0) return IDOK;
    // SDL reports -1 when the box is closed without a button. That counts as OK if it is the only
    // button, otherwise as the second one: IDCANCEL for OK and Cancel, IDNO for Yes and No.
    return pressed < 0 ? (count == 1 ? IDOK : buttons[1].buttonid) : pressed;
}

// The entries are matched by position, so their order must follow the fields of DisplayBackend.
const DisplayBackend kSdl = {"sdl", Open, Close, Poll, Present, SetTitle, SetCursorImage, Beep, ShowBox};

}  // namespace

// The table is static, so the pointer stays valid for the whole run and the caller does not own
// it.
const DisplayBackend* SdlBackend() { return &kSdl; }

}  // namespace win32
