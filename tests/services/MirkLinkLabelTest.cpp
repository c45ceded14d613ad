/*
 * Tests the link label that shows a caption with anchor tags. CaptionToHtml turns a bare <a> into
 * a link whose target carries the percent-encoded text under a linktext: prefix, keeps href links
 * with escaped ampersands, and escapes every other tag. A click comes back through OnLinkClick as
 * either a URL or an id. The drawing tests check in pixels that the panel shows through when
 * themed and that the link turns grey when disabled.
 */
#include "services/MirkLinkLabel.h"

#include "platform/StyleServices.h"

#include <QSet>
#include <QTest>

TEST(MirkLinkLabel, CaptionMarkupBecomesLinks)
{
    // A bare <a> gets the target linktext: plus its text percent-encoded as UTF-8, so spaces and
    // umlauts survive inside href; e.g. ü becomes %C3%BC.
    EXPECT_EQ(TLinkLabel::CaptionToHtml(U("<a>Info über</a>")),
              U("<a href=\"linktext:Info%20%C3%BCber\">Info über</a>"));
    // Ampersands are escaped both inside href and in the plain text, while the anchor tags
    // themselves pass through.
    EXPECT_EQ(TLinkLabel::CaptionToHtml(QStringLiteral("Siehe <a href=\"https://x.de/?a=1&b=2\">Hilfe</a> & mehr")),
              QStringLiteral("Siehe <a href=\"https://x.de/?a=1&amp;b=2\">Hilfe</a> &amp; mehr"));
    // Only anchors count as markup here; any other tag is escaped and shows literally.
    EXPECT_EQ(TLinkLabel::CaptionToHtml(QStringLiteral("<b>kein Link</b>")),
              QStringLiteral("&lt;b&gt;kein Link&lt;/b&gt;"));
}

TEST(MirkLinkLabel, ClickReportsTheLink)
{
    TMirkLinkLabel label;
    QStringList links;
    label.OnLinkClick = [&](QObject*, const QString& link, TSysLinkType type) {
        links << link + (type == sltURL ? QStringLiteral(" url") : QStringLiteral(" id"));
    };
    label.SetCaption(U("<a>Info über</a>"));
    // The target is cut from the generated HTML between the first pair of quotes, i.e. the
    // linktext: href. The handler receives it decoded, without the prefix, and typed as an id.
    emit label.linkActivated(label.text().section(u'"', 1, 1));
    label.SetCaption(QStringLiteral("<a href=\"https://velmora.de\">Web</a>"));
    // An address target is passed on unchanged and typed as a URL.
    emit label.linkActivated(QStringLiteral("https://velmora.de"));
    EXPECT_EQ(links, (QStringList{U("Info über id"), QStringLiteral("https://velmora.de url")}));
}

TEST(MirkLinkLabel, ShowsThePanelBehindItWhenThemed)
{
    for (bool themed : {true, false}) {
        // With style services on, the label leaves its background to the red panel; with them off
        // it fills with the palette's Button colour, as the pixel check below expects.
        SetStyleServicesEnabled(themed);
        QWidget panel;
        panel.setAutoFillBackground(true);
        QPalette pal = panel.palette();
        pal.setColor(QPalette::Window, QColor(200, 0, 0));
        pal.setColor(QPalette::Button, QColor(240, 240, 240));
        panel.setPalette(pal);
        panel.resize(200, 40);
        auto* label = new TMirkLinkLabel(&panel);
        label->SetCaption(QStringLiteral("<a>Hilfe</a>"));
        label->setGeometry(10, 10, 150, 20);
        panel.show();
        const QImage image = panel.grab().toImage();
        // The label's right part holds no text.
        EXPECT_EQ(image.pixelColor(150, 15), themed ? QColor(200, 0, 0) : QColor(240, 240, 240)) << themed;
        // Tab focus is kept in both modes so the link can be reached from the keyboard.
        EXPECT_TRUE(label->focusPolicy() & Qt::TabFocus);
    }
    SetStyleServicesEnabled(true);
}

// A disabled label draws its link in the grey of disabled text, not in the link colour, so
// it no longer looks as if a click would do something.
TEST(MirkLinkLabel, ADisabledLinkLooksDisabled)
{
    QWidget panel;
    panel.resize(200, 40);
    auto* label = new TMirkLinkLabel(&panel);
    label->SetCaption(U("<a>Info über</a>"));
    label->setGeometry(10, 10, 150, 20);
    panel.show();
    // Collects the distinct colours found in the label's own grab.
    const auto colours = [label] {
        QSet<QRgb> found;
        const QImage image = label->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                found.insert(image.pixel(x, y));
        return found;
    };
    const QRgb link = label->palette().color(QPalette::Active, QPalette::Link).rgb();
    const QRgb grey = label->palette().color(QPalette::Disabled, QPalette::WindowText).rgb();
    // The two colours must differ, or the contains checks below would prove nothing.
    ASSERT_NE(link, grey);
    EXPECT_TRUE(colours().contains(link));
    label->setEnabled(false);
    const QSet<QRgb> disabled = colours();
    EXPECT_FALSE(disabled.contains(link));
    EXPECT_TRUE(disabled.contains(grey));
    // Enabling again must bring the link colour back.
    label->setEnabled(true);
    EXPECT_TRUE(colours().contains(link));
}
