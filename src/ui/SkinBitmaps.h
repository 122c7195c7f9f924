#pragma once
// The windows' skin: PNG images embedded in the executable, found by name.
#include <QPixmap>

#include <string>

// A new bitmap of the image's own size from the named PNG resource. Raises Exception
// "Resource <name> not found" when the executable carries no such resource, and
// "Resource <name> is not a PNG image" when it cannot be decoded.
QPixmap CreateBGBitmap(const std::string& resourceName);
