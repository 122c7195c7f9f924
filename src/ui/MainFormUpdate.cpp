// The self-update as the main window shows it: the update worker's progress in
// pnl_updateProcess, the question whether to update, the failure message, and the
// hand-over to the updater, after which the application ends.
#include "ui/MainFormUnit.h"

#include "ui/Controls.h"
#include "update/UpdateCodes.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
const QString UpdateFailedText = QStringLiteral("下载更新文件失败！请检查您的网络是否正常连接！");
const QString UpdateQuestionText = QStringLiteral("检测到有新版本升级！是否继续升级？");

// The panel text of a progress code.
QString ProgressText(LPARAM code) {
    switch (code) {
    case UpdateChecking:
        return QStringLiteral("正在检查更新,请稍后……");
    case UpdateDownloading:
        return QStringLiteral("正在下载更新文件,请稍后……");
    case UpdateVerifying:
        return QStringLiteral("正在校验更新,请稍后……");
    case UpdateUnpacking:
        return QStringLiteral("正在处理数据包,请稍后……");
    default:   // UpdateExtractingFile
        return QStringLiteral("正在解压数据包,请稍后……");
    }
}
}  // namespace

void TMainForm::UMUpdateProcess(WPARAM wParam, LPARAM lParam) {
    if (wParam != UpdateProcessParam) return;
    switch (lParam) {
    case UpdateNothingToDo:
        pnl_updateProcess->SetCaption(QString());
        pnl_updateProcess->hide();
        Timer_SetFocus->start();
        break;
    case UpdateHandOver:
        Relaunch();
        break;
    case UpdateChecking:
    case UpdateDownloading:
    case UpdateVerifying:
    case UpdateUnpacking:
    case UpdateExtractingFile:
        pnl_updateProcess->SetCaption(ProgressText(lParam));
        break;
    case UpdateFailed:
        pnl_updateProcess->hide();   // its text stays
        ShowHint(UpdateFailedText);
        Timer_SetFocus->start();
        break;
    case UpdateAvailable:
        // The step-1 worker waits in its send until the question is answered.
        if (ShowHint(UpdateQuestionText, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
            pnl_updateProcess->show();
            pnl_updateProcess->SetCaption(QString());
            FUpdateWorkerStarter(Handle(), 2);
        } else {
            pnl_updateProcess->hide();
            Timer_SetFocus->start();
        }
        break;
    default:   // not a code of the update worker
        break;
    }
}

void TMainForm::Relaunch() {
    ::Relaunch([this] { ShutdownApplication(); }, FUpdaterStarter);
}

void TMainForm::ShutdownApplication() {
    // As the close button: every loop ends at once, and start-up ends the process
    // without waiting for the update worker, which is still inside its send.
    close();
    QCoreApplication::exit(0);
}
