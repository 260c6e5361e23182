// The system's message-box flags and the result numbers of modal windows and
// message boxes, named once.  The module's message box (ui/uMsgBox.h) and the
// host's message box (QvApplication->ShowHostMessage) take the same flags.
#pragma once

#include <cstdint>

// Buttons (the low four bits) and icon (the next four).
enum TMsgBoxFlag : int32_t {
    MB_OK = 0,
    MB_OKCANCEL = 1,
    MB_ABORTRETRYIGNORE = 2,
    MB_YESNOCANCEL = 3,
    MB_YESNO = 4,
    MB_RETRYCANCEL = 5,
    MB_ICONERROR = 16,
    MB_ICONQUESTION = 32,
    MB_ICONWARNING = 48,
    MB_ICONINFORMATION = 64,
};

// Modal results: the system's integers; a message box answers the number of
// the button pressed.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};
