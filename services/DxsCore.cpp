/*
 * Implements the owner-drawn control base. The constructor subscribes to the application's focus
 * changes, so DoFocusChanged runs whenever the focus enters, leaves or moves within the control's
 * window. Qt's event handlers feed the virtual Do… hooks, which update DrawState and call Repaint;
 * Repaint does nothing while LockUpdate is in force, and UnlockUpdate repaints once. Every
 * SetCaption grabs the caption's "&" letter as an Alt shortcut. That shortcut, the bare letter
 * pressed while focused, and a left click released inside the control all end in Click, which
 * hands the modal result to the owning dialog. The static helpers paint a pixel line, build a
 * banded gradient image, and draw or measure a caption.
 */
#include "services/DxsCore.h"

#include "foundation/MirkForms.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QShortcutEvent>

#include <cmath>

TdxCustomControl::TdxCustomControl(QWidget* parent) : QWidget(parent)
{
    // Qt does not clear the background before paintEvent, so a subclass's painting must cover
    // every pixel. Mouse tracking delivers mouseMoveEvent even with no button held, so DoMouseMove
    // hears every move.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // The focus message of the platform reaches every control of the window whenever
    // the focus moves anywhere on it, so every control keeps IsSibling current.
    FFocusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Both the old and the new widget are checked, so losing and gaining focus both count. A
        // move between two plain line edits of the same window still runs DoFocusChanged, which
        // refreshes IsSibling to false.
        QWidget* own = window();
        if ((old && old->window() == own) || (now && now->window() == own))
            DoFocusChanged();
    });
}

// The focus leaves a control while the widget base destroys it; by then the control's own
// parts are gone and must not hear of it.
TdxCustomControl::~TdxCustomControl()
{
    disconnect(FFocusConnection);
}

void TdxCustomControl::LockUpdate()
{
    FLocked = true;
}

void TdxCustomControl::UnlockUpdate()
{
    FLocked = false;
    update();
}

void TdxCustomControl::Repaint()
{
    if (!FLocked)
        update();
}

TColor TdxCustomControl::Color() const
{
    // While ParentColor is set, the colour is read from the parent's palette on every call instead
    // of being stored, so a parent's palette change needs no call here; FColor keeps its last
    // value meanwhile.
    if (FParentColor && parentWidget()) {
        const QWidget* parent = parentWidget();
        return QColorToColor(parent->palette().color(parent->backgroundRole()));
    }
    return FColor;
}

void TdxCustomControl::SetColor(TColor value)
{
    // Passing the stored colour still counts while ParentColor is on: the call turns ParentColor
    // off and repaints.
    if (value == FColor && !FParentColor)
        return;
    FColor = value;
    FParentColor = false;
    DoParentColorChanged();
}

void TdxCustomControl::SetParentColor(bool value)
{
    if (value == FParentColor)
        return;
    FParentColor = value;
    DoParentColorChanged();
}

void TdxCustomControl::SetFont(const TdxFont& value)
{
    // There is no equality check, so every call repaints unless locked; the colour is stored apart
    // because QFont carries none.
    FFontColor = value.Color;
    QWidget::setFont(value.Font);
    Repaint();
}

void TdxCustomControl::SetCaption(const QString& value)
{
    if (value == FCaption)
        return;
    FCaption = value;
    // The shortcut is re-grabbed before DoTextChanged, so the hook already sees the new
    // accelerator.
    GrabAccelerator();
    DoTextChanged();
}

QString TdxCustomControl::AccelChar() const
{
    // The bound i + 1 < size leaves a trailing "&" unmatched. Example: "Save && &Exit" skips the
    // "&&" pair and returns "e"; "A&&" returns an empty text.
    for (qsizetype i = 0; i + 1 < FCaption.size(); ++i) {
        if (FCaption.at(i) != u'&')
            continue;
        if (FCaption.at(i + 1) != u'&')
            return FCaption.mid(i + 1, 1).toLower();
        ++i;  // "&&" stands for the character itself
    }
    return QString();
}

bool TdxCustomControl::CanFocus() const
{
    return isVisible() && isEnabled();
}

void TdxCustomControl::GrabAccelerator()
{
    // The old grab is released first, so a caption change never leaves the previous letter active;
    // an id of 0 marks that none is held. Qt::WindowShortcut makes the key work anywhere in the
    // control's active window.
    if (FShortcutId) {
        releaseShortcut(FShortcutId);
        FShortcutId = 0;
    }
    const QString accel = AccelChar();
    if (!accel.isEmpty())
        FShortcutId = grabShortcut(QKeySequence(QStringLiteral("Alt+") + accel), Qt::WindowShortcut);
}

void TdxCustomControl::Click()
{
    // The dialog and the control are tracked by QPointer and the result is copied to a local,
    // because OnClick may close or delete either one. The result is set before OnClick, so the
    // handler can read it or override it with dialog->setResult; setting mrNone keeps the dialog
    // open.
    QPointer<QDialog> dialog = qobject_cast<QDialog*>(window());
    if (dialog)
        dialog->setResult(FModalResult);
    const int result = FModalResult;
    QPointer<TdxCustomControl> self(this);
    if (OnClick)
        OnClick(this);
    if (self)
        emit clicked();
    // A result other than 0 ends the dialog once the click has run, as the platform's
    // modal loop does after the message.
    if (result != mrNone && dialog && dialog->isVisible() && dialog->result() != mrNone)
        dialog->done(dialog->result());
}

// ---- Hooks ----------------------------------------------------------------------------

void TdxCustomControl::DoEnabledChanged()
{
    Repaint();
}

void TdxCustomControl::DoFocusChanged()
{
    // Losing focus also clears dsSelected, so a button held down by mouse or key does not stay
    // pressed once the focus has gone.
    if (hasFocus())
        DrawState |= dsFocused;
    else
        DrawState &= ~TdxDrawStates(dsFocused | dsSelected);
    // focusWidget returns the window's focus child even while the window is inactive. IsSibling is
    // also true when this control itself holds the focus.
    IsSibling = qobject_cast<TdxCustomControl*>(window()->focusWidget()) != nullptr;
    Repaint();
}

void TdxCustomControl::DoLeftDown()
{
    // Pressing takes the focus with MouseFocusReason; dsSelected then holds until DoMouseUp or a
    // focus loss clears it.
    setFocus(Qt::MouseFocusReason);
    DrawState |= dsSelected;
    Repaint();
}

void TdxCustomControl::DoMouseEnter()
{
    DrawState |= dsHotLight;
    Repaint();
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TdxCustomControl::DoMouseLeave()
{
    DrawState &= ~TdxDrawStates(dsHotLight);
    Repaint();
    if (OnMouseLeave)
        OnMouseLeave(this);
}

// Empty here; it runs on every move, with or without a button, because mouse tracking is on.
void TdxCustomControl::DoMouseMove() {}

void TdxCustomControl::DoMouseUp()
{
    DrawState &= ~TdxDrawStates(dsSelected);
    Repaint();
}

void TdxCustomControl::DoParentColorChanged()
{
    Repaint();
}

void TdxCustomControl::DoResize() {}

void TdxCustomControl::DoTextChanged()
{
    Repaint();
}

// ---- Events ---------------------------------------------------------------------------

void TdxCustomControl::changeEvent(QEvent* event)
{
    // A parent's palette change also reaches its children as PaletteChange, and Color() reads that
    // palette, so it is handled like a change of the parent's colour.
    if (event->type() == QEvent::EnabledChange)
        DoEnabledChanged();
    else if (event->type() == QEvent::PaletteChange)
        DoParentColorChanged();
    QWidget::changeEvent(event);
}

void TdxCustomControl::enterEvent(QEnterEvent*)
{
    DoMouseEnter();
}

void TdxCustomControl::leaveEvent(QEvent*)
{
    DoMouseLeave();
}

void TdxCustomControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // FLeftDown records that the press began on this control, so only its own matching release
        // can click.
        FLeftDown = true;
        DoLeftDown();
    }
    QWidget::mousePressEvent(event);
}

void TdxCustomControl::mouseMoveEvent(QMouseEvent* event)
{
    DoMouseMove();
    QWidget::mouseMoveEvent(event);
}

void TdxCustomControl::mouseReleaseEvent(QMouseEvent* event)
{
    // Click may delete this control, for example by ending the dialog that owns it; after that no
    // member may be touched. A press released outside the rectangle does not click, but DoMouseUp
    // still clears dsSelected.
    QPointer<TdxCustomControl> self(this);
    // The platform clicks when the left button is released over the control it went down on.
    if (event->button() == Qt::LeftButton && FLeftDown) {
        FLeftDown = false;
        if (rect().contains(event->position().toPoint()))
            Click();
    }
    if (!self)
        return;
    DoMouseUp();
    QWidget::mouseReleaseEvent(event);
}

void TdxCustomControl::resizeEvent(QResizeEvent*)
{
    DoResize();
}

void TdxCustomControl::keyPressEvent(QKeyEvent* event)
{
    // The accelerator letter without Alt clicks only the control that has the focus.
    const QString accel = AccelChar();
    // Alt is left to the grabbed shortcut and Ctrl to other handlers. With a caption "&Ok",
    // pressing "o" or "O" while focused clicks; Ctrl+O passes on to the base.
    if (!accel.isEmpty() && !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) &&
        event->text().toLower() == accel && CanFocus()) {
        Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TdxCustomControl::event(QEvent* event)
{
    if (event->type() == QEvent::Shortcut) {
        auto* shortcut = static_cast<QShortcutEvent*>(event);
        // Our own shortcut is consumed even when the control is hidden or disabled, so it never
        // falls through to another handler.
        if (shortcut->shortcutId() == FShortcutId) {
            if (CanFocus())
                Click();
            return true;
        }
    }
    return QWidget::event(event);
}

// ---- Painting routines ----------------------------------------------------------------

void TdxCustomControl::DrawLine(QPainter& painter, int x1, int y1, int x2, int y2)
{
    // Bresenham's line, every pixel but the last.
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    // A pen width of 0 or below still paints 1 pixel. Each point fills a width×width square from
    // its top-left corner, so thick lines grow right and down.
    const int width = std::max(1, qRound(painter.pen().widthF()));
    const QColor color = painter.pen().color();
    int err = dx + dy;
    int x = x1, y = y1;
    // Example from (0,0) to (3,1): dx=3, dy=-1, err=2. This paints (0,0), (1,0) and (2,1), then
    // stops at (3,1) unpainted. Equal end points paint nothing.
    while (x != x2 || y != y2) {
        painter.fillRect(QRect(x, y, width, width), color);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void TdxCustomControl::MakeGradientBitmap(int width, int height, TColor color1, TColor color2, int steps, int direction,
                                          bool dither, QImage& bitmap)
{
    if (width <= 0 || height <= 0)
        return;
    // The clamp keeps steps - 1 from being zero below; for example 1 becomes 2 and 1000 becomes
    // 256.
    steps = std::clamp(steps, 2, 256);
    bitmap = QImage(width, height, QImage::Format_RGB32);
    const TColor c1 = SysColorToRGB(color1), c2 = SysColorToRGB(color2);
    // Directions 2 and 3 swap the colours; any direction other than 0 and 2 runs top to bottom.
    const bool swapped = direction == 2 || direction == 3;
    const TColor start = swapped ? c2 : c1, end = swapped ? c1 : c2;
    QList<QRgb> table(steps);
    for (int i = 0; i < steps; ++i) {
        // Each channel steps linearly from start to end, both included, rounding to nearest. With
        // steps 3 from 0 to 255 the table holds 0, 128, 255.
        auto channel = [&](int s, int e) { return int(std::nearbyint(s + double(i) * (e - s) / (steps - 1))); };
        table[i] = qRgb(channel(GetRValue(start), GetRValue(end)), channel(GetGValue(start), GetGValue(end)),
                        channel(GetBValue(start), GetBValue(end)));
    }
    bitmap.fill(ColorToQColor(c1));
    // Dither positions can pass the far edge, so writes outside the image are dropped.
    auto put = [&bitmap](int x, int y, QRgb color) {
        if (x >= 0 && y >= 0 && x < bitmap.width() && y < bitmap.height())
            bitmap.setPixel(x, y, color);
    };
    // bounded needs a positive bound, so a zero span yields 0.
    auto random = [](int j) { return j > 0 ? int(QRandomGenerator::global()->bounded(j)) : 0; };
    const bool across = direction == 0 || direction == 2;
    const int length = across ? width : height;
    const int breadth = across ? height : width;
    for (int i = 0; i < steps; ++i) {
        // Band i covers [i·length/steps, (i+1)·length/steps); with length 100 and steps 4 the
        // bands start at 0, 25, 50 and 75.
        const int from = MulDiv(i, length, steps), to = MulDiv(i + 1, length, steps);
        for (int a = from; a < to; ++a)
            for (int b = 0; b < breadth; ++b)
                across ? put(a, b, table[i]) : put(b, a, table[i]);
        // Only the first 16 lines are dithered, each with length/(steps-1)+1 dots of the previous
        // band's colour. Dot j lands within j pixels past the band's start, so dots crowd near the
        // boundary.
        if (dither && i > 0)
            for (int line = 0; line < 16 && line < breadth; ++line)
                for (int j = 0; j <= length / (steps - 1); ++j) {
                    const int pos = from + random(j);
                    across ? put(pos, line, table[i - 1]) : put(line, pos, table[i - 1]);
                }
    }
    // The frayed strip repeats every 16 pixels.
    const QImage strip =
        across ? bitmap.copy(0, 0, width, std::min(16, height)) : bitmap.copy(0, 0, std::min(16, width), height);
    QPainter painter(&bitmap);
    // Further copies start at every multiple of 16 and are clipped at the image edge. A height of
    // 40 gets copies at 16 and 32, the second cut to 8 rows.
    for (int k = 1; k <= breadth / 16; ++k)
        across ? painter.drawImage(0, 16 * k, strip) : painter.drawImage(16 * k, 0, strip);
}

void TdxCustomControl::DrawCaptionText(QPainter& painter, const QString& text, int flags, QRect& rect,
                                       bool showAccelChar, bool enabled, const TdxFont& font) const
{
    QString shown = text;
    const bool measure = flags & DT_CALCRECT;
    // An empty text is measured as a space so the measured height is one line, not zero. A lone
    // "&" gets a space appended so the prefix has a character to apply to.
    if (measure) {
        if (shown.isEmpty())
            shown = QStringLiteral(" ");
        else if (showAccelChar && shown == QStringLiteral("&"))
            shown += u' ';
    }
    // Only with TextShowMnemonic does Qt treat "&" as an accelerator marker.
    int qtFlags = showAccelChar && !(flags & DT_NOPREFIX) ? int(Qt::TextShowMnemonic) : 0;
    if (flags & DT_WORDBREAK)
        qtFlags |= Qt::TextWordWrap;
    if (flags & DT_SINGLELINE)
        qtFlags |= Qt::TextSingleLine;
    painter.setFont(font.Font);
    painter.setLayoutDirection(layoutDirection());
    // Measuring returns before any alignment is added, so DT_RIGHT, DT_CENTER and the vertical
    // flags do not change the measured size.
    if (measure) {
        // Measuring keeps the left and top edges, as the platform does.
        const QRect bounds = painter.boundingRect(rect, qtFlags | Qt::AlignLeft | Qt::AlignTop, shown);
        rect.setWidth(bounds.width());
        rect.setHeight(bounds.height());
        return;
    }
    if (flags & DT_RIGHT)
        qtFlags |= Qt::AlignRight;
    else if (flags & DT_CENTER)
        qtFlags |= Qt::AlignHCenter;
    else
        qtFlags |= Qt::AlignLeft;
    // DT_VCENTER and DT_BOTTOM apply only together with DT_SINGLELINE; every other case aligns to
    // the top.
    if ((flags & DT_SINGLELINE) && (flags & DT_VCENTER))
        qtFlags |= Qt::AlignVCenter;
    else if ((flags & DT_SINGLELINE) && (flags & DT_BOTTOM))
        qtFlags |= Qt::AlignBottom;
    else
        qtFlags |= Qt::AlignTop;
    // Eliding applies only to unwrapped text and trims it to the rectangle's width.
    if ((flags & DT_END_ELLIPSIS) && !(flags & DT_WORDBREAK))
        shown = painter.fontMetrics().elidedText(shown, Qt::ElideRight, rect.width(), qtFlags);
    if (enabled) {
        painter.setPen(ColorToQColor(font.Color));
        painter.drawText(rect, qtFlags, shown);
        return;
    }
    // The highlight copy is offset one pixel right and down, then the shadow copy is drawn over it
    // in place, which gives the embossed look.
    painter.setPen(ColorToQColor(clBtnHighlight));
    painter.drawText(rect.translated(1, 1), qtFlags, shown);
    painter.setPen(ColorToQColor(clBtnShadow));
    painter.drawText(rect, qtFlags, shown);
}
