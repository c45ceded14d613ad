/*
 * Paints bevel shapes as pairs of one-pixel lines through DrawLine, which turns each axis-parallel
 * segment into a fillRect. paintEvent goes through the virtual Paint, so descendants can replace
 * the drawing; the base class uses PaintBevel. The colours are the palette's Dark and Light,
 * swapped between lowered and raised.
 */
#include "platform/Bevel.h"

#include <QPaintEvent>
#include <QPainter>

TBevel::TBevel(QWidget* parent) : QWidget(parent)
{
    resize(50, 50);
}

void TBevel::SetShape(TBevelShape shape)
{
    // Repaints only on a real change.
    if (shape != FShape) {
        FShape = shape;
        update();
    }
}

void TBevel::SetStyle(TBevelStyle style)
{
    if (style != FStyle) {
        FStyle = style;
        update();
    }
}

void TBevel::DrawLine(QPainter& painter, const QColor& color, int x1, int y1, int x2, int y2)
{
    // Diagonal and zero-length segments draw nothing. From y1 = 5 up to y2 = 2, top is 3 and the
    // height is 3, so rows 3 to 5 are filled: y1 is included and y2 is not.
    if (x1 == x2 && y1 != y2) {
        const int top = y1 < y2 ? y1 : y2 + 1;
        painter.fillRect(x1, top, 1, y1 < y2 ? y2 - y1 : y1 - y2, color);
    } else if (y1 == y2 && x1 != x2) {
        const int left = x1 < x2 ? x1 : x2 + 1;
        painter.fillRect(left, y1, x1 < x2 ? x2 - x1 : x1 - x2, 1, color);
    }
}

void TBevel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint(painter);
}

void TBevel::Paint(QPainter& painter)
{
    PaintBevel(painter);
}

void TBevel::PaintBevel(QPainter& painter)
{
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor highlight = palette().color(QPalette::Light);
    // Lowered puts the dark colour on the top and left and the light colour on the bottom and
    // right.
    QColor color1 = FStyle == TBevelStyle::bsLowered ? shadow : highlight;
    QColor color2 = FStyle == TBevelStyle::bsLowered ? highlight : shadow;
    const int w = width();
    const int h = height();
    // The outline of a rectangle: left and top edge in Color1, right and bottom in Color2.
    const auto bevelRect = [&](int left, int top, int right, int bottom) {
        DrawLine(painter, color1, left, bottom, left, top);
        DrawLine(painter, color1, left, top, right, top);
        DrawLine(painter, color2, right, top, right, bottom);
        DrawLine(painter, color2, right, bottom, left, bottom);
    };
    switch (FShape) {
    case TBevelShape::bsBox: bevelRect(0, 0, w - 1, h - 1); break;
    // The first rectangle is drawn entirely in Color2, one pixel down and right. The second,
    // entirely in the original Color1, is drawn over it one pixel up and left, giving a double
    // line.
    case TBevelShape::bsFrame: {
        const QColor first = color1;
        color1 = color2;
        bevelRect(1, 1, w - 1, h - 1);
        color1 = first;
        color2 = first;
        bevelRect(0, 0, w - 2, h - 2);
        break;
    }
    case TBevelShape::bsTopLine:
        // The end point w itself is not painted, so the line covers columns 0 to w−1.
        DrawLine(painter, color1, 0, 0, w, 0);
        DrawLine(painter, color2, 0, 1, w, 1);
        break;
    case TBevelShape::bsBottomLine:
        DrawLine(painter, color1, 0, h - 2, w, h - 2);
        DrawLine(painter, color2, 0, h - 1, w, h - 1);
        break;
    case TBevelShape::bsLeftLine:
        DrawLine(painter, color1, 0, 0, 0, h);
        DrawLine(painter, color2, 1, 0, 1, h);
        break;
    case TBevelShape::bsRightLine:
        DrawLine(painter, color1, w - 2, 0, w - 2, h);
        DrawLine(painter, color2, w - 1, 0, w - 1, h);
        break;
    // The spacer only takes room and paints nothing.
    case TBevelShape::bsSpacer: break;
    }
}
