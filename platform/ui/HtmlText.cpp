/*
 * A label that turns a small tag markup into Qt rich text. Render rebuilds the HTML from FText and
 * the hovered link target whenever either changes, so the hovered link gets StyleLinkHover.
 * FitHeight then fixes the height to the measured text height when AutoHeight is on. A clicked
 * link goes first to OnLinkClick and, unless handled, to the shell.
 */
#include "platform/HtmlText.h"

#include "platform/Shell.h"

#include <QApplication>
#include <QPalette>
#include <QTextDocument>

#include <QUrl>
#include <cmath>

namespace {
struct NamedColor {
    const char* Name;
    QRgb Rgb;
};

// Looked up by name without regard to case, as plain RGB.
const NamedColor Colors[] = {
    {"clBlack", 0x000000},      {"clMaroon", 0x800000},  {"clGreen", 0x008000}, {"clOlive", 0x808000},
    {"clNavy", 0x000080},       {"clPurple", 0x800080},  {"clTeal", 0x008080},  {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},     {"clRed", 0xFF0000},     {"clLime", 0x00FF00},  {"clYellow", 0xFFFF00},
    {"clBlue", 0x0000FF},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF},  {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xA6CAF0}, {"clCream", 0xFFFBF0}, {"clMedGray", 0xA0A0A4},
    {"clLtGray", 0xC0C0C0},     {"clDkGray", 0x808080},
};

struct SystemColor {
    const char* Name;
    QPalette::ColorRole Role;
};

// Read from the application palette on each lookup, so they follow the current palette.
const SystemColor SystemColors[] = {
    {"clWindow", QPalette::Base},
    {"clWindowText", QPalette::Text},
    {"clBtnFace", QPalette::Button},
    {"clBtnText", QPalette::ButtonText},
    {"clHighlight", QPalette::Highlight},
    {"clHighlightText", QPalette::HighlightedText},
    {"clInfoBk", QPalette::ToolTipBase},
    {"clInfoText", QPalette::ToolTipText},
    {"clGrayText", QPalette::PlaceholderText},
    {"clHotLight", QPalette::Link},
};

QString CssColor(const QColor& color)
{
    // "#rrggbb", without alpha.
    return color.name(QColor::HexRgb);
}

// Plain text of the markup: escaped, line breaks kept.
QString PlainHtml(const QString& text)
{
    // Escapes first so the inserted "<br>" stays markup. "\r\n" is replaced before the single
    // characters, so one break gives one "<br>".
    QString html = text.toHtmlEscaped();
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    html.replace(u'\r', QStringLiteral("<br>"));
    html.replace(u'\n', QStringLiteral("<br>"));
    return html;
}
}  // namespace

TDzHTMLText2::TDzHTMLText2(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // Links are never opened by QLabel itself; LinkClicked decides.
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkActivated, this, &TDzHTMLText2::LinkClicked);
    connect(this, &QLabel::linkHovered, this, [this](const QString& target) {
        // Leaving a link reports an empty target, so re-rendering resets it to the normal style.
        // Equal targets are ignored to save a rebuild.
        if (target == FHoverTarget)
            return;
        FHoverTarget = target;
        Render();
    });
}

void TDzHTMLText2::SetText(const QString& text)
{
    FText = text;
    Render();
}

void TDzHTMLText2::SetAutoHeight(bool value)
{
    FAutoHeight = value;
    FitHeight();
}

QColor TDzHTMLText2::ColorByName(const QString& name)
{
    for (const NamedColor& color : Colors)
        if (name.compare(QLatin1String(color.Name), Qt::CaseInsensitive) == 0)
            return QColor::fromRgb(color.Rgb);
    for (const SystemColor& color : SystemColors)
        if (name.compare(QLatin1String(color.Name), Qt::CaseInsensitive) == 0)
            return QApplication::palette().color(color.Role);
    // "$" hex is read as BGR: "$0000FF" gives bgr 0xFF, which is red 255. Values above 0xFFFFFF
    // fail.
    if (name.startsWith(u'$') && name.size() > 1) {
        bool ok = false;
        const uint bgr = name.mid(1).toUInt(&ok, 16);
        if (ok && bgr <= 0xFFFFFF)
            return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
    }
    // An invalid colour, which MarkupToHtml writes as "inherit".
    return QColor();
}

QString TDzHTMLText2::MarkupToHtml(const QString& markup, const QString& hoverTarget) const
{
    QString html;
    qsizetype pos = 0;
    while (pos < markup.size()) {
        const qsizetype open = markup.indexOf(u'<', pos);
        if (open < 0) {
            html += PlainHtml(markup.mid(pos));
            break;
        }
        html += PlainHtml(markup.mid(pos, open - pos));
        const qsizetype close = markup.indexOf(u'>', open);
        // A '<' with no '>' after it is shown as text up to the end.
        if (close < 0) {
            html += PlainHtml(markup.mid(open));
            break;
        }
        // Tags are matched in lower case. Link targets and colour names are taken from the
        // original tag.
        const QString tag = markup.mid(open + 1, close - open - 1);
        const QString lower = tag.toLower();
        QString out;
        if (lower == u"b" || lower == u"i" || lower == u"u" || lower == u"/b" || lower == u"/i" || lower == u"/u")
            out = u'<' + lower + u'>';
        else if (lower == u"br")
            out = QStringLiteral("<br>");
        else if (lower == u"li")
            out = QStringLiteral("&nbsp;&nbsp;&#8226;&nbsp;");
        else if (lower == u"/li")
            out = QStringLiteral("<br>");
        else if (lower.startsWith(u"a:")) {
            // Surrounding quotes are dropped, so <a:"Kunden"> links to Kunden.
            QString target = tag.mid(2).trimmed();
            if (target.size() >= 2 && target.startsWith(u'"') && target.endsWith(u'"'))
                target = target.mid(1, target.size() - 2);
            // An empty hover target matches no link, so nothing is shown hovered.
            const THtmlLinkStyle& style =
                target == hoverTarget && !hoverTarget.isEmpty() ? StyleLinkHover : StyleLinkNormal;
            out = QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:%3\">")
                      .arg(target.toHtmlEscaped(), CssColor(style.Color),
                           style.Underline ? QStringLiteral("underline") : QStringLiteral("none"));
        } else if (lower == u"/a")
            out = QStringLiteral("</a>");
        else if (lower.startsWith(u"fc:") || lower.startsWith(u"bc:")) {
            const QColor color = ColorByName(tag.mid(3).trimmed());
            out = QStringLiteral("<span style=\"%1:%2\">")
                      .arg(lower.startsWith(u"fc:") ? QStringLiteral("color") : QStringLiteral("background-color"),
                           color.isValid() ? CssColor(color) : QStringLiteral("inherit"));
        } else if (lower == u"/fc" || lower == u"/bc")
            out = QStringLiteral("</span>");
        else
            out = PlainHtml(markup.mid(open, close - open + 1));
        html += out;
        pos = close + 1;
    }
    return html;
}

void TDzHTMLText2::Render()
{
    // Blanks count as written, as the system's texts pad coloured words with them.
    setText(QStringLiteral("<span style=\"white-space:pre-wrap\">") + MarkupToHtml(FText, FHoverTarget) +
            QStringLiteral("</span>"));
    // Runs after setText, so the measurement uses the new HTML.
    FitHeight();
}

int TDzHTMLText2::TextHeight(int width) const
{
    // A separate document with the label's font and HTML, without its own margin. The label's
    // contents margins and margin() are taken from the width and added back to the height. ceil
    // keeps a fractional last line from being cut off.
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font());
    doc.setHtml(text());
    const QMargins margins = contentsMargins();
    doc.setTextWidth(width - margins.left() - margins.right() - 2 * margin());
    return int(std::ceil(doc.size().height())) + margins.top() + margins.bottom() + 2 * margin();
}

void TDzHTMLText2::FitHeight()
{
    // Skipped while the width is still 0. resizeEvent calls it again once the width is known.
    if (FAutoHeight && width() > 0)
        setFixedHeight(TextHeight(width()));
}

void TDzHTMLText2::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    FitHeight();
}

void TDzHTMLText2::LinkClicked(const QString& target)
{
    // Starts false, so without a handler, or when the handler leaves it false, the shell path is
    // tried.
    bool handled = false;
    if (OnLinkClick)
        OnLinkClick(this, target, handled);
    // Only web and mail addresses open from a text; a file or program never starts here.
    if (!handled && IsShellAddress(target))
        ShellExecute(QStringLiteral("open"), target, QString(), QString(), SW_SHOWNORMAL);
}
