// The media control interface for one device type, "avivideo" (any case): a video file that
// plays into a window by the tick count, advanced whenever the message queue is looked at.
#pragma once

#include <cstdint>

#include "platform/export.h"
#include "platform/win32/gdi.h"
#include "platform/winmm/wave_out.h"

namespace win32 {

using MCIDEVICEID = UINT;
using MCIERROR = DWORD;

constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_SEEK = 0x0807;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_PAUSE = 0x0809;
constexpr UINT MCI_SET = 0x080D;
constexpr UINT MCI_STEP = 0x080E;
constexpr UINT MCI_STATUS = 0x0814;
constexpr UINT MCI_REALIZE = 0x0840;
constexpr UINT MCI_WINDOW = 0x0841;
constexpr UINT MCI_PUT = 0x0842;
constexpr UINT MCI_UPDATE = 0x0854;

constexpr DWORD MCI_NOTIFY = 0x0001;
constexpr DWORD MCI_WAIT = 0x0002;
constexpr DWORD MCI_FROM = 0x0004;
constexpr DWORD MCI_TO = 0x0008;
constexpr DWORD MCI_OPEN_TYPE = 0x2000;
constexpr DWORD MCI_OPEN_ELEMENT = 0x0200;
constexpr DWORD MCI_STATUS_ITEM = 0x0100;
constexpr DWORD MCI_SET_TIME_FORMAT = 0x0400;
constexpr DWORD MCI_DGV_PLAY_REPEAT = 0x00010000;
constexpr DWORD MCI_DGV_RECT = 0x00010000;
constexpr DWORD MCI_DGV_PUT_DESTINATION = 0x00040000;
constexpr DWORD MCI_DGV_WINDOW_HWND = 0x00010000;
constexpr DWORD MCI_DGV_REALIZE_NORM = 0x00010000;
constexpr DWORD MCI_DGV_REALIZE_BKGD = 0x00020000;
constexpr DWORD MCI_DGV_UPDATE_HDC = 0x00020000;
constexpr DWORD MCI_DGV_STEP_REVERSE = 0x00010000;
constexpr DWORD MCI_DGV_STEP_FRAMES = 0x00020000;

constexpr DWORD MCI_STATUS_LENGTH = 1;
constexpr DWORD MCI_STATUS_POSITION = 2;
constexpr DWORD MCI_STATUS_MODE = 4;
constexpr DWORD MCI_STATUS_TIME_FORMAT = 6;

constexpr DWORD MCI_MODE_STOP = 525;
constexpr DWORD MCI_MODE_PLAY = 526;
constexpr DWORD MCI_MODE_PAUSE = 529;

constexpr DWORD MCI_FORMAT_MILLISECONDS = 0;
constexpr DWORD MCI_FORMAT_FRAMES = 3;

constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = 257;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = 261;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = 263;
constexpr MCIERROR MCIERR_OUT_OF_MEMORY = 264;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = 273;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = 274;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = 275;
constexpr MCIERROR MCIERR_OUTOFRANGE = 282;
constexpr MCIERROR MCIERR_FLAGS_NOT_COMPATIBLE = 284;
constexpr MCIERROR MCIERR_BAD_TIME_FORMAT = 293;
constexpr MCIERROR MCIERR_INVALID_FILE = 296;
constexpr MCIERROR MCIERR_NULL_PARAMETER_BLOCK = 297;

struct MCI_GENERIC_PARMS {
    DWORD_PTR dwCallback;
};
struct MCI_OPEN_PARMS {
    DWORD_PTR dwCallback;
    MCIDEVICEID wDeviceID;
    const char* lpstrDeviceType;
    const char* lpstrElementName;  // a Windows path
    const char* lpstrAlias;
};
struct MCI_PLAY_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwFrom;
    DWORD dwTo;
};
struct MCI_SEEK_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwTo;
};
struct MCI_STATUS_PARMS {
    DWORD_PTR dwCallback;
    DWORD_PTR dwReturn;
    DWORD dwItem;
    DWORD dwTrack;
};
struct MCI_SET_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwTimeFormat;
    DWORD dwAudio;
};
struct MCI_DGV_STEP_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwFrames;
};
// MCI_PUT and MCI_UPDATE: rc holds left, top, width and height.
struct MCI_DGV_RECT_PARMS {
    DWORD_PTR dwCallback;
    RECT rc;
};
struct MCI_DGV_UPDATE_PARMS {
    DWORD_PTR dwCallback;
    RECT rc;
    HDC hDC;
};
struct MCI_DGV_WINDOW_PARMS {
    DWORD_PTR dwCallback;
    HWND hWnd;
    UINT nCmdShow;
    const char* lpstrText;
};

// Waits and notifications are moot: a command is done when it returns, and none notifies.
KV_API MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters);

// Plays the open devices on to the tick count and draws their new frames; the message queue
// runs it.
void AdvanceMciDevices();

}  // namespace win32
