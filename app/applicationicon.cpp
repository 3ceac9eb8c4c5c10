// The program's icon, read from the embedded resource.
#include "applicationicon.h"

#include <QImageReader>
#include <QPixmap>
#include <cstdlib>
#include <vector>

// The resources live in a static library; register them before the first use.
static void init_vendrix_resources()
{
    // Kept at global scope, outside the namespace, because the macro has to expand there.
    Q_INIT_RESOURCE(vendrix);
}

namespace vendrix_win {

namespace {

std::vector<QImage> icon_images()
{
    // A function-local static is initialized once, so the resources are registered on the first
    // call only.
    static const bool registered = (init_vendrix_resources(), true);
    Q_UNUSED(registered);
    std::vector<QImage> images;
    QImageReader reader(QStringLiteral(":/vendrix.ico"));
    // A reader can report no count; the loop still reads the first image once.
    const int count = reader.imageCount();
    for (int i = 0; i < std::max(count, 1); ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        QImage image = reader.read();
        // Unreadable images are skipped, so the list can be empty.
        if (!image.isNull())
            images.push_back(image);
    }
    return images;
}

}  // namespace

QIcon application_icon()
{
    QIcon icon;
    for (const QImage& image : icon_images())
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

QImage application_icon_image(int p_size)
{
    QImage best;
    int bestDistance = 0;
    for (const QImage& image : icon_images()) {
        // For p_size 24, both 32 x 32 and 16 x 16 are 16 away; the strict comparison keeps the one
        // read first.
        const int distance = std::abs(image.width() - p_size) + std::abs(image.height() - p_size);
        if (best.isNull() || distance < bestDistance) {
            best = image;
            bestDistance = distance;
        }
    }
    // The result is null when no image could be read.
    return best;
}

}  // namespace vendrix_win
