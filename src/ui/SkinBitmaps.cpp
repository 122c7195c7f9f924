#include "ui/SkinBitmaps.h"

#include "platform/Exception.h"
#include "platform/Resources.h"

#include <QImage>

QPixmap CreateBGBitmap(const std::string& resourceName) {
    const std::span<const std::uint8_t> data = FindResourceData(resourceName);
    if (data.empty())
        throw Exception("Resource " + resourceName + " not found");
    // Decoded into an image first, so the alpha channel survives into the bitmap.
    QImage image;
    if (!image.loadFromData(data.data(), static_cast<int>(data.size()), "PNG"))
        throw Exception("Resource " + resourceName + " is not a PNG image");
    return QPixmap::fromImage(std::move(image));
}
