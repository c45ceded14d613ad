/*
 * Paints the separator. When themed drawing is off, the base bevel's painting is used unchanged.
 * When it is on, a line colour is mixed from the parent's background, and each shape draws a
 * one-pixel line along its edge. A top or bottom line in the sbsInmed style instead fills the
 * whole widget with the colour band. A left line inside a parent named like a tool bar is narrowed
 * to five pixels and inset.
 */
#include "foundation/MirkBevel.h"

#include "foundation/MirkColors.h"
#include "foundation/MirkStrings.h"
#include "platform/StyleServices.h"

#include <QPainter>

const TMirkBevel::TBandEntry TMirkBevel::Band[10] = {
    {235, 32, 58, 16},  {199, 31, 54, 13}, {152, 37, 105, 7},  {76, 84, 161, 9},  {0, 173, 213, 17},
    {109, 198, 185, 5}, {79, 125, 69, 5},  {129, 176, 73, 10}, {242, 195, 65, 5}, {240, 233, 78, 0},
};

void TMirkBevel::SetMirkBevelStyle(TMirkBevelStyle value)
{
    if (value != FMirkBevelStyle) {
        FMirkBevelStyle = value;
        update();
    }
}

void TMirkBevel::PaintBand(QPainter& painter)
{
    const int w = width();
    int left = 0;
    // The first nine entries each get Percent * w / 100 pixels, truncated. The last entry fills
    // whatever remains, so truncation never leaves a gap at the right. With w = 250, the first
    // entry spans 40 pixels.
    for (int i = 0; i < 9; ++i) {
        const int right = left + Band[i].Percent * w / 100;
        painter.fillRect(QRect(left, 0, right - left, height()), QColor(Band[i].Red, Band[i].Green, Band[i].Blue));
        left = right;
    }
    painter.fillRect(QRect(left, 0, w - left, height()), QColor(Band[9].Red, Band[9].Green, Band[9].Blue));
}

void TMirkBevel::Paint(QPainter& painter)
{
    if (!StyleServicesEnabled()) {
        PaintBevel(painter);
        return;
    }
    QWidget* parent = parentWidget();
    // Without a parent, the button-face system colour stands in for the background.
    const TColor parentColor =
        parent ? QColorToColor(parent->palette().color(parent->backgroundRole())) : SysColorToRGB(clBtnFace);
    // 8 percent black and 92 percent parent colour; a channel of 255 becomes round(0.92 * 255) =
    // 235.
    const QColor line = ColorToQColor(BlendColors(clBlack, parentColor, 8));
    const bool band = FMirkBevelStyle == TMirkBevelStyle::sbsInmed;
    const int w = width();
    const int h = height();
    switch (Shape()) {
    case TBevelShape::bsTopLine:
        if (band)
            PaintBand(painter);
        else
            DrawLine(painter, line, 0, 0, w, 0);
        break;
    case TBevelShape::bsBottomLine:
        if (band)
            PaintBand(painter);
        else
            DrawLine(painter, line, 0, h - 1, w, h - 1);
        break;
    case TBevelShape::bsLeftLine:
        // Beside the buttons of a tool bar the line is a slim, inset one.
        if (parent && PosText(QStringLiteral("Toolbar"), parent->objectName()) > 0) {
            // Resizing only when the width differs keeps each paint from requesting a new resize.
            if (w != 5)
                resize(5, h);
            DrawLine(painter, line, 2, 2, 2, h - 4);
        } else {
            DrawLine(painter, line, 0, 0, 0, h);
        }
        break;
    // The last pixel column, x = w - 1, so the line stays inside the widget.
    case TBevelShape::bsRightLine: DrawLine(painter, line, w - 1, 0, w - 1, h); break;
    default: PaintBevel(painter); break;
    }
}
