// An image list: images of one size that commands refer to by index.

#include "GuiImageList.h"

// Keeps pixmaps in the order they were added and hands them out by index, as null results when the
// index is out of range.
TImageList::TImageList(int AWidth, int AHeight, QObject *AOwner) : QObject(AOwner), FWidth(AWidth), FHeight(AHeight) {}

TImageList::~TImageList() = default;

int TImageList::Add(const QPixmap &AImage)
{
    // A null image is stored unscaled and still takes up an index, so the numbering of later
    // images does not shift.
    if (AImage.isNull() || (AImage.width() == FWidth && AImage.height() == FHeight))
        FImages.push_back(AImage);
    else
        FImages.push_back(AImage.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return int(FImages.size()) - 1;
}

QPixmap TImageList::Image(int AIndex) const
{
    return AIndex >= 0 && AIndex < Count() ? FImages[size_t(AIndex)] : QPixmap();
}

QIcon TImageList::Icon(int AIndex) const
{
    const QPixmap image = Image(AIndex);
    return image.isNull() ? QIcon() : QIcon(image);
}
