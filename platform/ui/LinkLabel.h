#pragma once
// The platform's link label: a caption whose links are marked with <a>...</a> or
// <a href="target">...</a>; everything else is plain text. A click on a link reports
// the target (the text between the tags when there is no href) to OnLinkClick.
// The label draws its own background in the button-face colour. Disabled, it shows the
// links' texts as plain disabled text.

#include <QLabel>
#include <QString>

#include <functional>

enum TSysLinkType { sltURL, sltID };

class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    bool UseVisualStyle = false;

    // Link: the href, or the link's text without one; LinkType sltURL with an href.
    std::function<void(QObject* Sender, const QString& Link, TSysLinkType LinkType)> OnLinkClick;

    // The caption as the label's rich text.
    static QString CaptionToHtml(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Draws what lies behind the text; the base fills it with the button face.
    virtual void PaintBackground(QPainter& painter);

private:
    void ShowCaption();
    QString FCaption;
};
