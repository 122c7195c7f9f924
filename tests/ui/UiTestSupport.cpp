/*
 * Keeps one application per process and runs its event loop under a watchdog.
 */
#include "UiTestSupport.h"

#include <QTimer>

TApplication& TestApplication() {
    // Static, because the application keeps referring to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "tallowfen-ui-tests";
    static char* argv[] = {name, nullptr};
    static TApplication* application = new TApplication(argc, argv);
    return *application;
}

int RunLoop() {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(10000);
    return QCoreApplication::exec();
}
