#include "platform/LinkLabel.h"

#include <QPainter>
#include <QRegularExpression>
#include <QUrl>

namespace {
// Marks a link without href, so the click can report its text.
const QString TextLinkPrefix = QStringLiteral("linktext:");
}  // namespace

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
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
    setText(CaptionToHtml(caption));
}

QString TLinkLabel::CaptionToHtml(const QString& caption)
{
    static const QRegularExpression link(QStringLiteral(R"re(<a(?:\s+href\s*=\s*"([^"]*)")?\s*>(.*?)</a>)re"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    QString html;
    qsizetype pos = 0;
    auto plain = [](const QString& text) { return text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")); };
    for (auto it = link.globalMatch(caption); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        html += plain(caption.mid(pos, m.capturedStart() - pos));
        const QString text = m.captured(2);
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
        QPainter painter(this);
        PaintBackground(painter);
    }
    QLabel::paintEvent(event);
}

void TLinkLabel::PaintBackground(QPainter& painter)
{
    painter.fillRect(rect(), palette().color(QPalette::Button));
}
