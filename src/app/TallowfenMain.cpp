// The client's entry: the locale, the version query, then the main window and its
// message loop.
#include "settings/UnitGlobalVars.h"
#include "common/FunLib.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "ui/MainFormUnit.h"

#include <QApplication>

#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    InitLocale();
    // Answered before QApplication exists, so it works without a display.
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "tallowfen " << Utf16ToUtf8(GetFileVersionText(GetExePath())) << "\n";
        return 0;
    }

    LoadEndpointRootsFromEnvironment();
    QApplication application(argc, argv);
    TMainForm mainForm;
    mainForm.show();
    return application.exec();
}
