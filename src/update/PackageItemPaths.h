#pragma once
// Where the items of an update package land: the base folder of the client executable
// inside the archive and each item's path relative to it.
#include <string>
#include <string_view>
#include <vector>

using TPathParts = std::vector<std::u16string>;

// The parts of an archive item path. "/" and "\" both separate (a package made on
// Windows keeps "\"); empty parts and "." are dropped, ".." is kept.
TPathParts SplitItemPath(std::u16string_view path);
// Whether the item path starts at a root ("/x", "\x") rather than inside the archive.
bool IsRootedItemPath(std::u16string_view path);

// The item's parts relative to the base folder: the leading folders it shares with
// the base (ASCII letters folded) are dropped, and one ".." stands for each folder of
// the base it does not share.
TPathParts RelativeToBase(const TPathParts& item, const TPathParts& base);

// Whether the relative parts name a file inside the staging folder: at least one part,
// no "..", and no control character (a CR or LF would split the list of staged files).
bool StaysInsideStaging(const TPathParts& relative);

// The parts joined with "/", as UTF-8.
std::string JoinPathParts(const TPathParts& parts);
