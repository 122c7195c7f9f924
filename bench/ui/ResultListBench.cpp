// The main window's result list, offscreen, through its real handlers: one page batch
// of 100 records sent as a page worker sends it (UM_THREAD_OVER code 0, then code 1)
// until the tiles are laid out and painted (goal <= 50 ms), and 1,000 tiles laid out
// again after a click on a category button (goal <= 300 ms). Reports the heap each
// tile keeps and the peak resident size of the process.
#include "ui/MainFormUnit.h"

#include "UiBenchSupport.h"
#include "search/ConstsDefs.h"
#include "ui/Controls.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// The window shown and signed in, as the user has it.
std::unique_ptr<TMainForm> ShownWindow() {
    auto form = std::make_unique<TMainForm>();
    form->SetUpdateWorkerStarter([](HWND, std::int32_t) {});   // no update check in a measurement
    QDialog dialog;
    form->SetLoginDialog(&dialog);
    QTimer accept;
    QObject::connect(&accept, &QTimer::timeout, [&] {
        if (dialog.isVisible()) dialog.accept();
    });
    accept.start(1);
    form->show();
    while (!form->isEnabled()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    form->SetLoginDialog(nullptr);
    QCoreApplication::processEvents();
    return form;
}

// One page of records, sent to the window as its page worker sends it.
void SendPage(TMainForm& form, const std::vector<TSearchObjRef>& records, std::size_t first, std::size_t count) {
    TThreadMessageData data;
    data.ResultObjects = std::make_unique<TSearchObjList>();
    for (std::size_t i = first; i < first + count; ++i) data.ResultObjects->Add(records[i]);
    SendMessage(form.Handle(), UM_THREAD_OVER, ThreadOverPage, reinterpret_cast<LPARAM>(&data));
}

void BM_WindowTurnsABatchOf100IntoLaidOutTiles(benchmark::State& state) {
    const std::vector<TSearchObjRef> records = DemoRecords(100);
    double heapPerTile = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TMainForm> form = ShownWindow();
        SendMessage(form->Handle(), UM_THREAD_OVER, ThreadOverProgress, 100);
        const double before = HeapBytesInUse();
        state.ResumeTiming();

        SendPage(*form, records, 0, 100);
        SendMessage(form->Handle(), UM_THREAD_OVER, ThreadOverDone, 0);
        QCoreApplication::processEvents();   // the list painted

        state.PauseTiming();
        heapPerTile = (HeapBytesInUse() - before) / 1024.0 / 100.0;
        form.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["heap_KiB_per_tile"] = heapPerTile;
    state.counters["peak_RSS_MiB"] = PeakResidentMiB();
}
BENCHMARK(BM_WindowTurnsABatchOf100IntoLaidOutTiles)->Unit(benchmark::kMillisecond);

// 1,000 tiles listed (ten pages of 100); each round is one click on "Video" or "All",
// alternately, until the list is painted again.
void BM_WindowLaysOut1000TilesAgainAfterAFilterClick(benchmark::State& state) {
    const std::vector<TSearchObjRef> records = DemoRecords(1000);
    std::unique_ptr<TMainForm> form = ShownWindow();
    const double before = HeapBytesInUse();
    SendMessage(form->Handle(), UM_THREAD_OVER, ThreadOverProgress, 1000);
    for (std::size_t page = 0; page < 10; ++page) SendPage(*form, records, page * 100, 100);
    SendMessage(form->Handle(), UM_THREAD_OVER, ThreadOverDone, 0);
    QCoreApplication::processEvents();
    state.counters["heap_KiB_per_tile"] = (HeapBytesInUse() - before) / 1024.0 / 1000.0;
    TImage* all = form->findChild<TImage*>(QStringLiteral("Image1"));
    TImage* video = form->findChild<TImage*>(QStringLiteral("Image2"));
    bool videoOnly = true;
    for (auto _ : state) {
        emit(videoOnly ? video : all)->Click();
        QCoreApplication::processEvents();
        videoOnly = !videoOnly;
    }
    state.counters["peak_RSS_MiB"] = PeakResidentMiB();
}
BENCHMARK(BM_WindowLaysOut1000TilesAgainAfterAFilterClick)->Unit(benchmark::kMillisecond);

}  // namespace

