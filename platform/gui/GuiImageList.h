#pragma once
// An image list: images of one size that commands refer to by index.

#include <QIcon>
#include <QObject>
#include <QPixmap>

#include <vector>

class TImageList : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width CONSTANT)
    Q_PROPERTY(int Height READ Height CONSTANT)
public:
    explicit TImageList(int AWidth, int AHeight, QObject *AOwner = nullptr);
    ~TImageList() override;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const { return int(FImages.size()); }
    // Appends an image (scaled to the list's size) and returns its index.
    int Add(const QPixmap &AImage);
    // The image at an index; a null pixmap out of range.
    QPixmap Image(int AIndex) const;
    QIcon Icon(int AIndex) const;

private:
    int FWidth;
    int FHeight;
    std::vector<QPixmap> FImages;
};
