// The side panel's tools over 1,000 tiles in the main window, offscreen, through its
// real handlers: one keystroke in the filter box until the list is laid out again and
// painted, and one change of the sort order likewise. Goal: <= 16 ms each (one frame
// at 60 Hz).
#include "ui/MainFormUnit.h"

#include "UiBenchSupport.h"
#include "search/ConstsDefs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int TileCount = 1000;

// The window shown and signed in, with 1,000 tiles listed in ten pages and laid out.
struct TListedWindow {
    std::vector<TSearchObjRef> Items = DemoRecords(TileCount);
    std::unique_ptr<TMainForm> Form = std::make_unique<TMainForm>();

    TListedWindow() {
        Form->SetUpdateWorkerStarter([](HWND, std::int32_t) {});   // no update check in a measurement
        QDialog dialog;
        Form->SetLoginDialog(&dialog);
        QTimer accept;
        QObject::connect(&accept, &QTimer::timeout, [&] {
            if (dialog.isVisible()) dialog.accept();
        });
        accept.start(1);
        Form->show();
        while (!Form->isEnabled()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        Form->SetLoginDialog(nullptr);
        SendMessage(Form->Handle(), UM_THREAD_OVER, ThreadOverProgress, TileCount);
        for (int page = 0; page < TileCount / 100; ++page) {
            TThreadMessageData data;
            data.ResultObjects = std::make_unique<TSearchObjList>();
            for (int i = page * 100; i < page * 100 + 100; ++i) data.ResultObjects->Add(Items[i]);
            SendMessage(Form->Handle(), UM_THREAD_OVER, ThreadOverPage, reinterpret_cast<LPARAM>(&data));
        }
        SendMessage(Form->Handle(), UM_THREAD_OVER, ThreadOverDone, 0);
        QCoreApplication::processEvents();
    }
    template <class T>
    T* Control(const char* name) const {
        return Form->findChild<T*>(QString::fromLatin1(name));
    }
};

void Key(QWidget* box, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(box, &release);
}

// Each round is one keystroke: "4" typed after "mp" (the .mp3 and .mp4 titles show,
// then the .mp4 ones), then Backspace, alternately.
void BM_OneKeystrokeInTheFilterBox(benchmark::State& state) {
    TListedWindow window;
    QLineEdit* filter = window.Control<QLineEdit>("FilterEdit");
    filter->setFocus();
    Key(filter, Qt::Key_M, QStringLiteral("m"));
    Key(filter, Qt::Key_P, QStringLiteral("p"));
    QCoreApplication::processEvents();
    bool typing = true;
    for (auto _ : state) {
        if (typing) Key(filter, Qt::Key_4, QStringLiteral("4"));
        else Key(filter, Qt::Key_Backspace, QString());
        QCoreApplication::processEvents();   // the list painted
        typing = !typing;
    }
}
BENCHMARK(BM_OneKeystrokeInTheFilterBox)->Unit(benchmark::kMillisecond);

// Each round is one change of the sort box, to the order given, from the one before it
// in the cycle default -> size -> name -> default.
void BM_OneSortChange(benchmark::State& state) {
    TListedWindow window;
    QComboBox* sort = window.Control<QComboBox>("SortBox");
    const int order = static_cast<int>(state.range(0));
    const int before = (order + 2) % 3;
    for (auto _ : state) {
        state.PauseTiming();
        sort->setCurrentIndex(before);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        sort->setCurrentIndex(order);
        QCoreApplication::processEvents();   // the list painted
    }
    state.SetLabel(order == 0 ? "to 默认" : order == 1 ? "to 大小" : "to 名称");
}
BENCHMARK(BM_OneSortChange)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

