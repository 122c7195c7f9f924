#pragma once
// The program's own window messages.
#include "platform/Messages.h"

constexpr UINT UM_THREAD_OVER = WM_USER + 1;        // page workers -> main window
constexpr UINT UM_LOGIN_OVER = WM_USER + 2;         // login worker -> login dialog
constexpr UINT UM_UPDATE_PROCESS = WM_USER + 3;     // update worker -> main window
constexpr UINT UM_GET_SINGLE_DETAIL = WM_USER + 4;  // detail worker -> main window

// Codes of UM_THREAD_OVER (first parameter).
constexpr WPARAM ThreadOverPage = 0;       // lParam: TThreadMessageData with ResultObjects
constexpr WPARAM ThreadOverDone = 1;
constexpr WPARAM ThreadOverProgress = 2;   // lParam: the progress maximum
constexpr WPARAM ThreadOverFailed = 3;
constexpr WPARAM ThreadOverNothing = 4;

// Codes of UM_GET_SINGLE_DETAIL (first parameter).
constexpr WPARAM DetailSingleReply = 1;    // lParam: TThreadMessageData with ResultObject
constexpr WPARAM DetailBatchReply = 2;
constexpr WPARAM DetailBatchDone = 3;
constexpr WPARAM DetailBatchEmpty = 4;
