#pragma once
// What the window benchmarks share: result records from the demo catalogue, the memory
// figures they report, and a main() that runs them under a QApplication.
#include "search/UnitTypeDefs.h"

#include <vector>

// `count` records of the demo catalogue as the page worker builds them. With
// `sizeLabel` the size text carries the site's label ("文件大小："), as the size cell does.
std::vector<TSearchObjRef> DemoRecords(int count, bool sizeLabel = true);

double HeapBytesInUse();
double PeakResidentMiB();
