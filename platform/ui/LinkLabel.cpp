/*
 * Turns the caption's link markup into the label's rich text and routes clicks back. CaptionToHtml
 * escapes the plain parts and gives a link without an href a prefixed, percent-encoded copy of its
 * text as href. The click handler undoes that prefix to report the text as sltID, or reports a
 * real href as sltURL.
 */
#include "platform/LinkLabel.h"

#include <QEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>

namespace {
// Marks a link without href, so the click can report its text.
const QString TextLinkPrefix = QStringLiteral("linktext:");

// <a>text</a> and <a href="target">text</a>: the target in group 1, the text in group 2.
const QRegularExpression& LinkPattern()
{
    // The lazy .*? ends each link at its first </a>; group 1 is absent when there is no href.
    static const QRegularExpression link(QStringLiteral(R"re(<a(?:\s+href\s*=\s*"([^"]*)")?\s*>(.*?)</a>)re"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    return link;
}
}  // namespace

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Activated links reach the handler below instead of being opened by the desktop.
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkActivated, this, [this](const QString& link) {
        if (!OnLinkClick)
            return;
        if (link.startsWith(TextLinkPrefix))
            OnLinkClick(this, QUrl::fromPercentEncoding(link.mid(TextLinkPrefix.size()).toUtf8()), sltID);
        else
            OnLinkClick(this, link, sltURL);
    });
}

void TLinkLabel::SetCaption(const QString& caption)
{
    FCaption = caption;
    ShowCaption();
}

void TLinkLabel::ShowCaption()
{
    if (isEnabled()) {
        setText(CaptionToHtml(FCaption));
        return;
    }
    // Disabled, the links are plain text in the disabled colour: the rich text keeps the
    // link colour whatever the state, and would look as if a click did something.
    QString plain = FCaption;
    // Only the link's text, group 2, stays.
    plain.replace(LinkPattern(), QStringLiteral("\\2"));
    setText(CaptionToHtml(plain));
}

void TLinkLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        ShowCaption();
}

QString TLinkLabel::CaptionToHtml(const QString& caption)
{
    const QRegularExpression& link = LinkPattern();
    QString html;
    qsizetype pos = 0;
    // Escaping comes before the break replacement, so the inserted tags stay markup: "a<b\nc"
    // becomes "a&lt;b<br>c".
    auto plain = [](const QString& text) { return text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")); };
    for (auto it = link.globalMatch(caption); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        html += plain(caption.mid(pos, m.capturedStart() - pos));
        const QString text = m.captured(2);
        // A start of -1 means no href, while href="" still counts as an empty target.
        const QString href = m.capturedStart(1) >= 0
                                 ? m.captured(1)
                                 : TextLinkPrefix + QString::fromLatin1(QUrl::toPercentEncoding(text));
        html += QStringLiteral("<a href=\"%1\">%2</a>").arg(href.toHtmlEscaped(), plain(text));
        pos = m.capturedEnd();
    }
    html += plain(caption.mid(pos));
    return html;
}

void TLinkLabel::paintEvent(QPaintEvent* event)
{
    {
        // The painter is ended before QLabel::paintEvent opens its own on the same widget.
        QPainter painter(this);
        PaintBackground(painter);
    }
    QLabel::paintEvent(event);
}

void TLinkLabel::PaintBackground(QPainter& painter)
{
    painter.fillRect(rect(), palette().color(QPalette::Button));
}
