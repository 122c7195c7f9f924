// The client's entry: the locale, the version query, the endpoints, then start-up.
#include "app/StartUp.h"
#include "settings/UnitGlobalVars.h"
#include "common/FunLib.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"

#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    InitLocale();
    // Answered before the application object exists, so it works without a display.
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "tallowfen " << Utf16ToUtf8(GetFileVersionText(GetExePath())) << "\n";
        return 0;
    }
    LoadEndpointRootsFromEnvironment();
    return RunClient(argc, argv);
}
