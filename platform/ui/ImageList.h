#pragma once
// The platform's image list: pictures of one size, addressed by index, each with its
// transparency. A mask as the platform takes it is a picture of the same size whose
// white pixels mark the transparent pixels of the image; every other mask pixel keeps
// the image pixel opaque.

#include <QImage>
#include <QList>

class QPainter;

class TImageList {
public:
    explicit TImageList(int width = 16, int height = 16);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Changing the size removes all images.
    void SetSize(int width, int height);
    // The number of places the list grows by when it is full.
    int AllocBy() const { return FAllocBy; }
    void SetAllocBy(int allocBy);

    int Count() const { return int(FImages.size()); }
    void Clear();
    // Adds Image (cut or padded to the list's size) with its Mask (a null mask leaves
    // every pixel opaque); returns the new index.
    int Add(const QImage& image, const QImage& mask = QImage());
    // Image Index with its transparency (ARGB); a null image for a bad index.
    QImage Image(int index) const;
    // Draws image Index with its top-left corner at (X, Y); nothing for a bad index.
    void Draw(QPainter& painter, int x, int y, int index) const;

private:
    int FWidth;
    int FHeight;
    int FAllocBy = 4;
    QList<QImage> FImages;
};
