#pragma once
// The program's own window messages, and the extension lists that tell a result's
// file type from its title.
#include "platform/Messages.h"
#include "search/UnitTypeDefs.h"

#include <array>
#include <string_view>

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

// Extensions without the dot, in the order they are tried; compared ignoring ASCII case.
inline constexpr std::array<std::u16string_view, 17> VideoFileExts{
    u"avi", u"mpeg", u"mpg", u"dat", u"ra", u"rm", u"rmvb", u"mov", u"qt",
    u"asf", u"wmv", u"3gp", u"ts", u"vob", u"mkv", u"tp", u"mp4"};
inline constexpr std::array<std::u16string_view, 18> AudioFileExts{
    u"mp3", u"wma", u"aac", u"ac3", u"ogg", u"flac", u"ape", u"m4a", u"amr",
    u"midi", u"mid", u"mka", u"cda", u"voc", u"aif", u"svx", u"snd", u"vqf"};

// The extension of a file name: from the last "." to the end, dot included; empty
// when there is no dot or a "\" or ":" follows the last one.
std::u16string_view ExtractFileExt(std::u16string_view fileName);

// RFTVideo when the title's extension is in the video list, else RFTMusic when it is
// in the audio list, else RFTDefault.
TRFileType ClassifyFileType(std::u16string_view title);
