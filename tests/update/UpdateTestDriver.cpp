// A test driver that Qt loads into the real client as a generic plugin
// (QT_QPA_GENERIC_PLUGINS=tallowfen-test-driver, QT_PLUGIN_PATH naming the folder that
// holds "generic/"), so that a test can run the client's own executable, unchanged,
// with no one at the keyboard. Once the login dialog shows, it types the credentials
// of TALLOWFEN_TEST_LOGIN ("name:password") and presses Enter in the password box; it
// answers a question box with Yes and any other message box with OK; and it appends
// what each box said to the file TALLOWFEN_TEST_DRIVER_LOG, one line per box.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QtGui/qgenericplugin.h>

namespace {
class TTestDriver : public QObject {
public:
    TTestDriver() {
        const QStringList login = qEnvironmentVariable("TALLOWFEN_TEST_LOGIN").split(QLatin1Char(':'));
        FName = login.value(0);
        FPassword = login.value(1);
        FLogPath = qEnvironmentVariable("TALLOWFEN_TEST_DRIVER_LOG");
        FTimer.setInterval(10);
        connect(&FTimer, &QTimer::timeout, this, &TTestDriver::Look);
        FTimer.start();
    }

private:
    void Look() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible()) continue;
            if (auto* box = qobject_cast<QMessageBox*>(window)) {
                Answer(box);
            } else if (auto* dialog = qobject_cast<QDialog*>(window); dialog != nullptr && !FSignedIn) {
                SignIn(*dialog);
            }
        }
    }
    void SignIn(QDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("edt_LoginID"));
        auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("edt_LoginPassword"));
        if (name == nullptr || password == nullptr) return;
        FSignedIn = true;
        name->setText(FName);
        password->setText(FPassword);
        QTest::keyClick(password, Qt::Key_Return);
    }
    void Answer(QMessageBox* box) {
        const bool question = box->standardButtons().testFlag(QMessageBox::Yes);
        Log(box->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|') +
            QString::fromLatin1(question ? "Yes/No" : "OK"));
        box->button(question ? QMessageBox::Yes : QMessageBox::Ok)->click();
    }
    void Log(const QString& line) {
        QFile file(FLogPath);
        if (FLogPath.isEmpty() || !file.open(QIODevice::Append)) return;   // nowhere to write: the test sees no line
        file.write(line.toUtf8() + '\n');
    }

    QString FName;
    QString FPassword;
    QString FLogPath;
    QTimer FTimer;
    bool FSignedIn = false;
};
}  // namespace

class TTestDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "UpdateTestDriver.json")

public:
    QObject* create(const QString&, const QString&) override { return new TTestDriver(); }
};

#include "UpdateTestDriver.moc"
