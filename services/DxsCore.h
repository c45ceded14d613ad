#pragma once
// The base of the system's owner-drawn controls: draw states that follow the mouse, the
// keyboard focus and the left button, overridable hooks for the widget's events, a repaint
// on every state change unless painting is locked, its own mouse-enter and mouse-leave
// events, and a modal result that a click hands to the dialog it sits on. Beside it the
// painting routines the button uses: a line, a gradient bitmap and a caption text.

#include "foundation/MirkColors.h"
#include "platform/MessageBoxes.h"
#include "platform/NotifyEvent.h"

#include <QFlags>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

class QPainter;

enum TdxDrawState : unsigned {
    dsDefault = 1u << 0,
    dsHotLight = 1u << 1,  // the mouse is over the control
    dsFocused = 1u << 2,   // the control has the keyboard focus
    dsSelected = 1u << 3,  // the left button or the space key is held down on it
};
Q_DECLARE_FLAGS(TdxDrawStates, TdxDrawState)
Q_DECLARE_OPERATORS_FOR_FLAGS(TdxDrawStates)

// Text formats of the caption routine, numbered as Windows numbers them.
constexpr int DT_LEFT = 0x0;
constexpr int DT_CENTER = 0x1;
constexpr int DT_RIGHT = 0x2;
constexpr int DT_VCENTER = 0x4;
constexpr int DT_BOTTOM = 0x8;
constexpr int DT_WORDBREAK = 0x10;
constexpr int DT_SINGLELINE = 0x20;
constexpr int DT_CALCRECT = 0x400;
constexpr int DT_NOPREFIX = 0x800;
constexpr int DT_RTLREADING = 0x20000;
constexpr int DT_END_ELLIPSIS = 0x8000;

// A font of the platform: Qt's font with the colour its text is drawn in.
struct TdxFont {
    QFont Font;
    TColor Color = clWindowText;
    bool operator==(const TdxFont& other) const { return Font == other.Font && Color == other.Color; }
};

class TdxCustomControl : public QWidget {
    Q_OBJECT
public:
    explicit TdxCustomControl(QWidget* parent = nullptr);
    ~TdxCustomControl() override;

    // The lock does not nest: one UnlockUpdate ends any number of LockUpdate calls, and
    // always repaints.
    void LockUpdate();
    void UnlockUpdate();
    bool Locked() const { return FLocked; }

    int ModalResult() const { return FModalResult; }
    void SetModalResult(int value) { FModalResult = value; }

    // The background colour: the parent's while ParentColor is set (the default).
    TColor Color() const;
    void SetColor(TColor value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool value);
    // The caption font with its colour.
    TdxFont Font() const { return TdxFont{font(), FFontColor}; }
    void SetFont(const TdxFont& value);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);

    // Always reads empty; a written value is discarded.
    QString Version() const { return ReadVersion(); }
    void SetVersion(const QString&) {}

    // Hands the modal result to the dialog the control sits on (also 0, which keeps it
    // open), then runs OnClick.
    virtual void Click();

    // The accelerator of the caption: the character after a single "&" (lower case), or
    // an empty text.
    QString AccelChar() const;
    // Visible and enabled, like every parent.
    bool CanFocus() const;

    // Draws the line from (X1, Y1) towards (X2, Y2) with the painter's pen; like the
    // platform's line drawing, the end point itself is not painted.
    static void DrawLine(QPainter& painter, int x1, int y1, int x2, int y2);
    // Bitmap (Width × Height) running from Color1 to Color2 in Steps bands (direction 0
    // and 2 from left to right, 1 and 3 from top to bottom; 2 and 3 swap the colours);
    // Dither frays each band's edge. Nothing happens for a width or height below 1.
    static void MakeGradientBitmap(int width, int height, TColor color1, TColor color2, int steps, int direction,
                                   bool dither, QImage& bitmap);
    // Draws (or with DT_CALCRECT measures into Rect) Text in Font; a disabled text is
    // drawn twice, embossed in the button highlight and shadow colours.
    void DrawCaptionText(QPainter& painter, const QString& text, int flags, QRect& rect, bool showAccelChar,
                         bool enabled, const TdxFont& font) const;

    TdxDrawStates DrawState = dsDefault;
    // Another such control holds the focus of the window.
    bool IsSibling = false;

    TNotifyEvent OnClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

signals:
    void clicked();

protected:
    virtual QString ReadVersion() const { return QString(); }

    virtual void DoEnabledChanged();
    virtual void DoFocusChanged();
    virtual void DoLeftDown();
    virtual void DoMouseEnter();
    virtual void DoMouseLeave();
    virtual void DoMouseMove();
    virtual void DoMouseUp();
    virtual void DoParentColorChanged();
    virtual void DoResize();
    virtual void DoTextChanged();

    // Invalidates unless painting is locked.
    void Repaint();

    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void GrabAccelerator();

    bool FLocked = false;
    TColor FColor = clWindow;
    bool FParentColor = true;
    TColor FFontColor = clWindowText;
    int FModalResult = mrNone;
    QString FCaption;
    bool FLeftDown = false;
    int FShortcutId = 0;
    QMetaObject::Connection FFocusConnection;
};
