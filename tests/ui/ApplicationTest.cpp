/*
 * Checks that an exception escaping a Qt callback is handed to the application's error display and
 * that the event loop keeps running. The callbacks covered are an overridden event handler, a
 * click's slot, a timer and a queued call. The fixture swaps the display for a recorder in SetUp
 * and removes it in TearDown. Each case runs its own exec, which a later timer ends with exit(0).
 */
#include "UiTestSupport.h"

#include "platform/IniFile.h"
#include "ui/Controls.h"

#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records what reaches the general error display instead of showing a box.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.SetErrorDisplay([this](const QString& text) { shown.push_back(text.toStdString()); });
    }
    void TearDown() override { app.SetErrorDisplay(nullptr); }

    TApplication& app = TestApplication();
    std::vector<std::string> shown;
};

// The error of a remembered-credentials file whose folder does not exist.
void WriteIntoAMissingFolder() {
    TIniFile file("/nonexistent-tallowfen-folder/config.xml");
    // The test expects this write into a missing folder to raise the error whose text is
    // WriteError.
    file.WriteString("LC", "1", "x");
}
const char* const WriteError = "Unable to write to /nonexistent-tallowfen-folder/config.xml";

// Each way an event handler runs, raising the writer's error.
TEST_F(ApplicationTest, AnErrorEscapingAHandlerReachesTheDisplayAndTheApplicationGoesOn) {
    struct TThrowingPanel : TPanel {
        using TPanel::TPanel;
        // Throws straight out of Qt's event dispatch.
        void mousePressEvent(QMouseEvent*) override { WriteIntoAMissingFolder(); }
    };
    TThrowingPanel handlerPanel(nullptr, QStringLiteral("handler"));
    TPanel signalPanel(nullptr, QStringLiteral("signal"));
    QObject::connect(&signalPanel, &TPanel::Click, [] { WriteIntoAMissingFolder(); });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [] { WriteIntoAMissingFolder(); });

    const struct {
        const char* what;
        std::function<void()> trigger;
    } ways[] = {
        {"an event handler", [&] { QTest::mousePress(&handlerPanel, Qt::LeftButton); }},
        {"a slot of a click", [&] { QTest::mouseClick(&signalPanel, Qt::LeftButton); }},
        {"a timer", [&] { timer.start(0); }},
        {"a queued call", [&] { QMetaObject::invokeMethod(&timer, [] { WriteIntoAMissingFolder(); }, Qt::QueuedConnection); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        shown.clear();
        bool wentOn = false;
        // Started from inside exec, so the trigger fires while the loop runs.
        QTimer::singleShot(0, &timer, [&] {
            way.trigger();
            // Runs after the failing handler: the loop is still alive.
            QTimer::singleShot(20, &timer, [&] {
                wentOn = true;
                QCoreApplication::exit(0);
            });
        });
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_TRUE(wentOn);
        // Exactly one display call per way, carrying the writer's message.
        EXPECT_EQ(shown, std::vector<std::string>{WriteError});
    }
}

TEST_F(ApplicationTest, AnyOtherThrownValueStillReachesTheDisplay) {
    QTimer context;
    // A thrown int carries no text, so the display gets the fixed unknown-error message.
    QTimer::singleShot(0, &context, [] { throw 42; });
    QTimer::singleShot(0, &context, [] { throw std::logic_error("no tiles yet"); });
    // Both 0 ms timers fire before this 20 ms one ends the loop, and their throws reach the
    // display in posting order.
    QTimer::singleShot(20, &context, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"An unknown error occurred.", "no tiles yet"}));
}

}  // namespace
