#include "UiTestSupport.h"

TApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "tallowfen-ui-tests";
    static char* argv[] = {name, nullptr};
    static TApplication* application = new TApplication(argc, argv);
    return *application;
}
