#pragma once
// The client's application object. An exception that escapes a slot, a timer or an
// event handler is caught where the event is delivered and shown by the general
// error display; the application then goes on with the next event.
#include <QApplication>
#include <QString>

#include <functional>

class TApplication : public QApplication {
    Q_OBJECT

public:
    using TErrorDisplay = std::function<void(const QString& text)>;

    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The general error display: a message box with the error's text, unless a
    // display of one's own has been set (tests watch the errors that way).
    void ShowException(const QString& text);
    void SetErrorDisplay(TErrorDisplay display) { FErrorDisplay = std::move(display); }

    // Ends the process once the message loop is over and the windows are gone. Workers
    // may still be running, and nothing waits for them; so that none of them meets a
    // destroyed static object, the process ends without running static destructors,
    // after the standard streams are flushed.
    [[noreturn]] static void EndProcess(int exitCode);

private:
    TErrorDisplay FErrorDisplay;
};
