/*
 * Implements the link-like label. The constructor builds a navy and a blue underlined font from
 * the widget's own font, shows the navy one and starts watching the parent. Entering and leaving
 * swap between the stored normal and hover fonts when Hover is on. A left press followed by a left
 * release inside the label runs Click. Font changes of the watched parent feed ApplyParentFontFix,
 * which keeps the label's colour and style.
 */
#include "services/MirkLabel.h"

#include "foundation/MirkForms.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>

namespace {
constexpr int SW_SHOWMAXIMIZED = 3;

// Family and size set explicitly, so a change of the parent's font does not reach
// the label unless the label takes it over itself.
QFont Explicit(QFont font)
{
    // Setting each attribute to its own value marks it as explicitly set on the QFont, so it no
    // longer resolves from the parent's font.
    font.setFamily(font.family());
    // A pixel-sized font keeps its pixel size; only a point-sized font gets its point size set
    // again.
    if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize());
    else
        font.setPointSizeF(font.pointSizeF());
    font.setUnderline(font.underline());
    font.setWeight(font.weight());
    font.setItalic(font.italic());
    return font;
}

TLabelFont LinkFont(const QFont& base, TColor color)
{
    TLabelFont font;
    font.Font = Explicit(base);
    font.Font.setUnderline(true);
    font.Color = color;
    return font;
}
}  // namespace

TMirkLabel::TMirkLabel(QWidget* AOwner) : QLabel(AOwner)
{
    FFontNormal = LinkFont(QLabel::font(), clNavy);
    FFontHover = LinkFont(QLabel::font(), clBlue);
    // SetFont shows the colour through the palette's WindowText role, which Font() reads back.
    SetFont(FFontNormal);
    setCursor(Qt::PointingHandCursor);
    WatchParent();
}

TMirkLabel::~TMirkLabel() = default;

TLabelFont TMirkLabel::Font() const
{
    TLabelFont font;
    font.Font = QLabel::font();
    font.Color = QColorToColor(palette().color(QPalette::WindowText));
    return font;
}

void TMirkLabel::SetFont(const TLabelFont& Value)
{
    setFont(Explicit(Value.Font));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ColorToQColor(Value.Color));
    setPalette(pal);
}

void TMirkLabel::SetFontNormal(const TLabelFont& Value)
{
    FFontNormal = Value;
    RefreshFont();
}

// The new hover font shows only from the next HoverOn.
void TMirkLabel::SetFontHover(const TLabelFont& Value)
{
    FFontHover = Value;
}

void TMirkLabel::SetHover(bool Value)
{
    // The label always drops back to the normal font, so switching hover off while the mouse is
    // over it does not leave the hover font showing.
    FHover = Value;
    SetFont(FFontNormal);
}

void TMirkLabel::SetParentFontFix(bool Value)
{
    FParentFontFix = Value;
    if (Value)
        ApplyParentFontFix();
}

void TMirkLabel::SetCopyMenuCaption(const QString& Value)
{
    if (Value == FCopyMenuCaption)
        return;
    FCopyMenuCaption = Value;
    UpdateCopyMenuCaption();
}

void TMirkLabel::SetCopyMenu(bool Value)
{
    if (Value == FCopyMenu)
        return;
    FCopyMenu = Value;
    // Any existing menu is deleted and the default context policy restored before a new one is
    // built, so toggling never stacks menus.
    if (FPopupMenu) {
        delete FPopupMenu;
        FPopupMenu = nullptr;
        setContextMenuPolicy(Qt::DefaultContextMenu);
    }
    // A menu is built only when FCopyMenu is set and the subclass allows it through
    // CopyMenuAllowed.
    if (CopyMenuAllowed() && FCopyMenu) {
        FPopupMenu = new QMenu(this);
        QAction* item = FPopupMenu->addAction(QString());
        connect(item, &QAction::triggered, this, &TMirkLabel::CopyCaptionClick);
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, FPopupMenu,
                [this](const QPoint& pos) { FPopupMenu->popup(mapToGlobal(pos)); });
        UpdateCopyMenuCaption();
    }
}

void TMirkLabel::UpdateCopyMenuCaption()
{
    // An empty caption falls back to the built-in text.
    if (FPopupMenu && !FPopupMenu->actions().isEmpty())
        FPopupMenu->actions().constFirst()->setText(FCopyMenuCaption.isEmpty() ? QStringLiteral("Kopieren")
                                                                               : FCopyMenuCaption);
}

void TMirkLabel::CopyCaptionClick()
{
    QApplication::clipboard()->setText(text());
}

void TMirkLabel::Loaded()
{
    RefreshFont();
}

void TMirkLabel::RefreshFont()
{
    SetFont(FFontNormal);
    update();
}

void TMirkLabel::ExecuteCmd()
{
    const QString target = Command.isEmpty() ? text() : Command;
    if (!target.isEmpty())
        ShellExecute(QStringLiteral("open"), target, QString(), QString(), SW_SHOWMAXIMIZED);
}

void TMirkLabel::HoverOn()
{
    if (!FHover)
        return;
    // AllowFontChange is cleared so that ApplyParentFontFix does nothing while the hover font is
    // swapped in.
    AllowFontChange = false;
    SetFont(FFontHover);
    AllowFontChange = true;
    update();
}

void TMirkLabel::HoverOff()
{
    if (!FHover)
        return;
    AllowFontChange = false;
    SetFont(FFontNormal);
    AllowFontChange = true;
    update();
}

void TMirkLabel::Click()
{
    if (OnClick)
        OnClick(this);
    if (CommandEnabled)
        ExecuteCmd();
}

void TMirkLabel::enterEvent(QEnterEvent*)
{
    HoverOn();
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TMirkLabel::leaveEvent(QEvent*)
{
    HoverOff();
    if (OnMouseExit)
        OnMouseExit(this);
}

void TMirkLabel::mousePressEvent(QMouseEvent* event)
{
    // Only a left press arms the click.
    FPressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TMirkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A press inside, a drag out and a release outside give no click, and FPressed is cleared in
    // every case.
    const bool click = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    FPressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        Click();
}

bool TMirkLabel::event(QEvent* event)
{
    // After reparenting, the event filter is moved to the new parent.
    if (event->type() == QEvent::ParentChange)
        WatchParent();
    return QLabel::event(event);
}

bool TMirkLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FWatchedParent && event->type() == QEvent::FontChange)
        ApplyParentFontFix();
    return QLabel::eventFilter(watched, event);
}

void TMirkLabel::WatchParent()
{
    if (FWatchedParent)
        FWatchedParent->removeEventFilter(this);
    FWatchedParent = parentWidget();
    if (FWatchedParent) {
        FWatchedParent->installEventFilter(this);
        ApplyParentFontFix();
    }
}

void TMirkLabel::ApplyParentFontFix()
{
    QWidget* parent = parentWidget();
    // Nothing happens while a hover swap runs, when the fix is off, or when there is no parent.
    if (!AllowFontChange || !FParentFontFix || !parent)
        return;
    const QFont parentFont = parent->font();
    // Both stored fonts follow the parent as well, so the next hover swap keeps its family and
    // size.
    CopyFontNameSize(parentFont, FFontNormal.Font);
    CopyFontNameSize(parentFont, FFontHover.Font);
    TLabelFont font = Font();
    CopyFontNameSize(parentFont, font.Font);
    // The colour and style stay those of the normal font.
    font.Color = FFontNormal.Color;
    font.Font.setUnderline(FFontNormal.Font.underline());
    font.Font.setWeight(FFontNormal.Font.weight());
    font.Font.setItalic(FFontNormal.Font.italic());
    font.Font.setStrikeOut(FFontNormal.Font.strikeOut());
    SetFont(font);
}
