#pragma once
// Reads the size a result's size text stands for, so that the list can be sorted by
// size. The texts come as the pages give them: "1,234.56 MB", "1.2 GB", "700MB",
// "约 334 MB", with or without the "文件大小：" label in front, and sometimes as the raw
// cell text of a page whose size did not match the scraping pattern.
#include <optional>
#include <string_view>

// The size in bytes (units B, KB, MB, GB, TB, in steps of 1024, letters in any ASCII
// case), or nothing when the text holds no number directly followed by one of those
// units. After a "文件大小" label the first number after it is the one read, so that a
// number in a title never stands in for the size.
std::optional<double> ReadSizeBytes(std::u16string_view sizeText);
