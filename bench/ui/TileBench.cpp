// Result tiles offscreen: a page batch of 100 records turned into tiles and laid
// out in the list's two columns, and 1,000 tiles laid out again.
#include "ui/ResourcePartControl.h"

#include "UiBenchSupport.h"

#include <QApplication>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int ListWidth = 658;
constexpr int ListHeight = 445;

// The scroll box of the result list, shown offscreen.
struct TList {
    QScrollArea Area;
    QWidget* Content = new QWidget;
    std::vector<TRPartLayoutGroup*> Tiles;
    TList() {
        Area.resize(ListWidth, ListHeight);
        Area.setWidget(Content);
        Area.setWidgetResizable(false);
        Area.show();
    }
    void Clear() {
        for (TRPartLayoutGroup* tile : Tiles) delete tile;
        Tiles.clear();
    }
    // Every tile that passes the filter, in two columns 25 apart, rows 65 apart.
    void LayOut() {
        int x = 5;
        int y = 10;
        const int width = Area.viewport()->width();
        for (TRPartLayoutGroup* tile : Tiles) {
            if (!tile->FilterStatus()) {
                tile->hide();
                continue;
            }
            tile->show();
            tile->resize(284, 65);
            if (width < x + tile->width()) {
                x = 5;
                y += tile->height();
            }
            tile->move(x, y);
            x += tile->width() + 25;
        }
        Content->resize(width, y + 65 + 10);
        QCoreApplication::processEvents();   // the list's repaint
    }
};

TRPartLayoutGroup* NewTile(QWidget* parent, const TSearchObjRef& record) {
    auto* tile = new TRPartLayoutGroup(parent);
    const QString caption = QString::fromStdU16String(record->Caption);
    tile->SetRCaption(caption);
    tile->SetRExt(caption);
    tile->SetRSize(QString::fromStdU16String(record->Size));
    tile->SetRStatus(QString());
    tile->SetEMuleAddr(QString());
    tile->SetRSearchUrl(QString::fromStdU16String(record->SearchUrl));
    tile->SetRData(record);
    return tile;
}

// Bytes of the heap in use (glibc), for what each tile keeps.
void BM_Build100TilesAndLayOut(benchmark::State& state) {
    const std::vector<TSearchObjRef> records = DemoRecords(100, false);
    TList list;
    for (auto _ : state) {
        for (const TSearchObjRef& record : records) list.Tiles.push_back(NewTile(list.Content, record));
        list.LayOut();
        state.PauseTiming();
        list.Clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Build100TilesAndLayOut)->Unit(benchmark::kMillisecond);

void BM_Build100Tiles(benchmark::State& state) {
    const std::vector<TSearchObjRef> records = DemoRecords(100, false);
    TList list;
    for (auto _ : state) {
        for (const TSearchObjRef& record : records) list.Tiles.push_back(NewTile(list.Content, record));
        state.PauseTiming();
        list.Clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Build100Tiles)->Unit(benchmark::kMillisecond);

// A click on "Video" after 1,000 tiles arrived, then on "All": every tile placed again.
void BM_LayOut1000TilesAgain(benchmark::State& state) {
    const std::vector<TSearchObjRef> records = DemoRecords(1000, false);
    TList list;
    const double before = HeapBytesInUse();
    for (const TSearchObjRef& record : records) list.Tiles.push_back(NewTile(list.Content, record));
    list.LayOut();
    state.counters["heap_KiB_per_tile"] = (HeapBytesInUse() - before) / 1024.0 / 1000.0;
    bool videoOnly = true;
    for (auto _ : state) {
        for (TRPartLayoutGroup* tile : list.Tiles) tile->SetFilterStatus(!videoOnly || tile->RFileType() == RFTVideo);
        list.LayOut();
        videoOnly = !videoOnly;
    }
    list.Clear();
}
BENCHMARK(BM_LayOut1000TilesAgain)->Unit(benchmark::kMillisecond);

} // namespace

