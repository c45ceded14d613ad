/*
 * Keeps pictures of one fixed size as ARGB cells. Add draws each picture into a transparent cell
 * of the list's size, clears the pixels its mask marks white, and appends it; Image and Draw read
 * cells back by index and do nothing for a bad one.
 */
#include "platform/ImageList.h"

#include <QPainter>

#include <algorithm>

TImageList::TImageList(int width, int height) : FWidth(std::max(width, 0)), FHeight(std::max(height, 0)) {}

void TImageList::SetSize(int width, int height)
{
    FWidth = std::max(width, 0);
    FHeight = std::max(height, 0);
    Clear();
}

void TImageList::SetAllocBy(int allocBy)
{
    FAllocBy = std::max(allocBy, 1);
    if (FImages.capacity() < FImages.size() + FAllocBy)
        FImages.reserve(FImages.size() + FAllocBy);
}

void TImageList::Clear()
{
    FImages.clear();
}

int TImageList::Add(const QImage& image, const QImage& mask)
{
    QImage cell(FWidth, FHeight, QImage::Format_ARGB32);
    cell.fill(Qt::transparent);
    {
        QPainter painter(&cell);
        // Source mode copies the image's own alpha instead of blending it. A larger image is cut
        // at the cell's edge, and a smaller one leaves the rest of the cell transparent.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, image);
    }
    if (!mask.isNull()) {
        const QRgb white = qRgb(255, 255, 255);
        // Only the overlap of mask and cell is checked, and the mask's alpha byte is ignored. An
        // 8x8 mask on a 16x16 cell leaves the other pixels as the image made them.
        for (int y = 0; y < FHeight && y < mask.height(); ++y)
            for (int x = 0; x < FWidth && x < mask.width(); ++x)
                if ((mask.pixel(x, y) & 0xFFFFFF) == (white & 0xFFFFFF))
                    cell.setPixel(x, y, 0);
    }
    // The list grows by AllocBy places only when it is full.
    if (FImages.size() == FImages.capacity())
        FImages.reserve(FImages.size() + FAllocBy);
    FImages.append(cell);
    return int(FImages.size()) - 1;
}

QImage TImageList::Image(int index) const
{
    return index >= 0 && index < FImages.size() ? FImages[index] : QImage();
}

void TImageList::Draw(QPainter& painter, int x, int y, int index) const
{
    if (index >= 0 && index < FImages.size())
        painter.drawImage(x, y, FImages[index]);
}
