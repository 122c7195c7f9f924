/*
 * Records the text of any exception that escapes Qt's event delivery instead of letting it end the
 * process, and provides the tests' gtest main, which creates this application offscreen.
 */
#include "QtTestApplication.h"

#include <gtest/gtest.h>

#include <exception>
#include <utility>

bool TQtTestApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        FErrors.push_back(error.what());
    } catch (...) {
        FErrors.push_back("unknown error");
    }
    // After an error has been caught, the event counts as not handled.
    return false;
}

std::vector<std::string> TQtTestApplication::TakeErrors() { return std::exchange(FErrors, {}); }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Also when ctest lists the cases, which it does without the suite's environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TQtTestApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
