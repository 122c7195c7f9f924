/*
 * Shared helpers for the UI benchmarks: demo records built from a catalogue of the requested size,
 * heap and peak-resident figures, and a main that creates the QApplication before running the
 * benchmarks.
 */
#include "UiBenchSupport.h"

#include "DemoCatalogue.h"

#include <QApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <memory>

std::vector<TSearchObjRef> DemoRecords(int count, bool sizeLabel) {
    std::vector<TSearchObjRef> records;
    const TDemoCatalogue catalogue(count);
    for (const TDemoResource& resource : catalogue.Items()) {
        auto record = std::make_shared<TSearchObj>();
        record->Caption = QString::fromStdString(resource.FileName).toStdU16String();
        // With sizeLabel, the size text is prefixed with "文件大小："; a resource with Id 7 gets
        // SearchUrl u"/d/7.html".
        record->Size = QString::fromStdString((sizeLabel ? "文件大小：" : "") + resource.SizeText).toStdU16String();
        record->SearchUrl = u"/d/" + QString::number(resource.Id).toStdU16String() + u".html";
        records.push_back(std::move(record));
    }
    return records;
}

// glibc's count of heap bytes currently allocated.
double HeapBytesInUse() { return static_cast<double>(mallinfo2().uordblks); }

double PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

int main(int argc, char** argv) {
    // Created before any benchmark runs, because the widgets need an application object.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
