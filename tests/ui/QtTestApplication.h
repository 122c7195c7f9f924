#pragma once
// The application object of the Qt suites (their main() creates it, offscreen): like
// the client's, it keeps an exception that leaves an event handler from ending the
// process; here it only records the error's text for the test to look at.
#include <QApplication>

#include <string>
#include <vector>

class TQtTestApplication final : public QApplication {
public:
    TQtTestApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;

    static TQtTestApplication& Instance() { return *static_cast<TQtTestApplication*>(QCoreApplication::instance()); }
    // The texts of the errors caught since the last call, in order.
    std::vector<std::string> TakeErrors();

private:
    std::vector<std::string> FErrors;
};
