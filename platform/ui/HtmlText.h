#pragma once
// The platform's HTML label: a short formatted text with links in its own markup,
// wrapped to the label's width:
//   <b>..</b> <i>..</i> <u>..</u> bold, italic, underlined; <br> line break;
//   <li>..</li> list item; <a:"target">..</a> link; <fc:clRed>..</fc> font colour;
//   <bc:clYellow>..</bc> background colour (colour names as the platform spells them,
//   or $BBGGRR). Anything else is plain text.
// Links show in StyleLinkNormal, the link under the mouse in StyleLinkHover. A click on a
// link goes to OnLinkClick with its target; unless the handler marks it handled, the
// label opens the target itself through the shell (web and mail addresses only).

#include <QColor>
#include <QLabel>
#include <QString>

#include <functional>

struct THtmlLinkStyle {
    QColor Color;
    bool Underline = true;
};

class TDzHTMLText2 : public QLabel {
    Q_OBJECT
public:
    explicit TDzHTMLText2(QWidget* parent = nullptr);

    QString Text() const { return FText; }
    void SetText(const QString& text);
    // The height follows the wrapped text.
    bool AutoHeight() const { return FAutoHeight; }
    void SetAutoHeight(bool value);
    THtmlLinkStyle StyleLinkNormal{QColor(0, 0, 128), true};
    THtmlLinkStyle StyleLinkHover{QColor(0, 0, 255), true};

    std::function<void(QObject* Sender, const QString& Target, bool& Handled)> OnLinkClick;

    // The markup as Qt rich text; HoverTarget is the link under the mouse.
    QString MarkupToHtml(const QString& markup, const QString& hoverTarget = {}) const;
    // A colour name of the markup ("clRed", "clWindow", "$0000FF"); invalid when unknown.
    static QColor ColorByName(const QString& name);
    // The height the wrapped text needs at Width.
    int TextHeight(int width) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Render();
    void FitHeight();
    void LinkClicked(const QString& target);

    QString FText;
    QString FHoverTarget;
    bool FAutoHeight = false;
};
