#include "app/StartUp.h"

#include "common/FunLib.h"
#include "login/LoginUnit.h"
#include "settings/UnitGlobalVars.h"
#include "ui/Application.h"
#include "ui/MainFormUnit.h"

#include <exception>
#include <memory>

void ChooseDefaultFont(const std::u16string& versionName) {
    const bool olderWindows = versionName.find(u"Windows XP") != std::u16string::npos ||
                              versionName.find(u"Windows 2003") != std::u16string::npos;
    if (!olderWindows) return;
    DefaultFontSize = 8;
    DefaultFontCharset = 134;
    DefaultFontName = u"Tahoma";
}

int RunClient(int argc, char** argv) {
    TApplication application(argc, argv);
    ChooseDefaultFont(GetWindowsVersionName());

    std::unique_ptr<TMainForm> mainForm;
    std::unique_ptr<TFormLogin> formLogin;
    try {
        mainForm = std::make_unique<TMainForm>();
        // A child of the main window: no task-bar entry of its own, centred over it,
        // hidden until the deferred login shows it.
        formLogin = std::make_unique<TFormLogin>(mainForm.get());
    } catch (const std::exception& error) {
        // A window that cannot be created (a missing skin image) ends the start.
        application.ShowException(QString::fromUtf8(error.what()));
        return 1;
    }
    mainForm->SetLoginDialog(formLogin.get());
    mainForm->show();
    const int exitCode = application.exec();

    formLogin.reset();
    mainForm.reset();
    ClearSearchResults();
    TApplication::EndProcess(exitCode);
}
