#pragma once
// The client's start: the user-interface font by the system's version name, the main
// window and the hidden login dialog, the message loop, and the end of the process.
#include <string>

// On Windows XP and Windows 2003 the windows use Tahoma, 8 points, GB2312 (134);
// every other system keeps the compiled-in font.
void ChooseDefaultFont(const std::u16string& versionName);

// Runs the client from start to end; returns only when start-up fails.
int RunClient(int argc, char** argv);
