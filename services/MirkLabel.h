#pragma once
// A plain label that looks like a hyperlink: navy and underlined, blue while the mouse
// is over it, with the hand cursor. A click can open its command (or its own caption)
// through the shell, and it can offer a popup menu that copies its caption. It follows
// the family and size of its parent's font but keeps its link colours and underline.

#include "foundation/MirkColors.h"
#include "platform/NotifyEvent.h"

#include <QFont>
#include <QLabel>
#include <QPointer>

class QMenu;

// A font with its colour, as a form resource stores it.
struct TLabelFont {
    QFont Font;
    TColor Color = clWindowText;
};

class TMirkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TMirkLabel(QWidget* AOwner = nullptr);
    ~TMirkLabel() override;

    const TLabelFont& FontNormal() const { return FFontNormal; }
    void SetFontNormal(const TLabelFont& Value);
    const TLabelFont& FontHover() const { return FFontHover; }
    void SetFontHover(const TLabelFont& Value);
    bool Hover() const { return FHover; }
    void SetHover(bool Value);
    QString Command;
    bool CommandEnabled = false;
    bool CopyMenu() const { return FCopyMenu; }
    void SetCopyMenu(bool Value);
    const QString& CopyMenuCaption() const { return FCopyMenuCaption; }
    void SetCopyMenuCaption(const QString& Value);
    bool ParentFontFix() const { return FParentFontFix; }
    void SetParentFontFix(bool Value);
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseExit;
    TNotifyEvent OnClick;

    // The label's own font and colour as it shows now.
    TLabelFont Font() const;
    void SetFont(const TLabelFont& Value);
    // The popup menu with the copy item; nullptr without one.
    QMenu* PopupMenu() const { return FPopupMenu; }

    // After the settings were read: the label shows FontNormal.
    virtual void Loaded();
    void RefreshFont();
    // Opens Command, or the caption when Command is empty, through the shell.
    void ExecuteCmd();

protected:
    virtual bool CopyMenuAllowed() { return true; }
    virtual void HoverOn();
    virtual void HoverOff();
    // The click: OnClick, then ExecuteCmd when CommandEnabled.
    virtual void Click();

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyParentFontFix();
    void UpdateCopyMenuCaption();
    void CopyCaptionClick();
    void WatchParent();

    TLabelFont FFontNormal;
    TLabelFont FFontHover;
    bool FHover = true;
    bool FCopyMenu = false;
    QString FCopyMenuCaption;
    bool FParentFontFix = true;
    bool AllowFontChange = true;
    bool FPressed = false;
    QMenu* FPopupMenu = nullptr;
    QPointer<QWidget> FWatchedParent;
};
