/*
 * Tests the label that turns a small tag markup into Qt rich text: the markup-to-HTML mapping, the
 * height it takes when its text wraps, how a link click passes first to the OnLinkClick handler
 * and then to the recording shell, and the colour change of a link under the mouse. The pixel
 * tests find the link by its drawn colour with FindColor, so they rely on the link being painted
 * in exactly the colour the markup test expects. The last test only saves a screenshot of a
 * typical error text.
 */
#include "services/MirkHtmlLabel.h"

#include "tests/common/RecordingShell.h"
#include "tests/common/Screenshots.h"

#include <QTest>

namespace {
// The centre of the pixels of Color in Image; (-1, -1) when there is none.
QPoint FindColor(const QImage& image, const QColor& color)
{
    // Starts as a null rectangle, and uniting it with one-pixel rectangles grows the bounding box
    // of every matching pixel. A null box at the end therefore means no pixel matched. For pixels
    // spanning x 10..19 and y 4..8, the centre is ((10+19)/2, (4+8)/2) = (14, 6), and that point
    // need not itself have the colour.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == color)
                box |= QRect(x, y, 1, 1);
    return box.isNull() ? QPoint(-1, -1) : box.center();
}
}  // namespace

TEST(MirkHtmlLabel, MarkupToRichText)
{
    TMirkHtmlLabel label;
    // Each case pairs markup with the exact HTML expected. b and br pass through, and li becomes
    // an indented bullet line ending in br. A link gets the #000080 underline style, and colour
    // tags become nested spans in the order they open. Colours come as names or as $RRGGBB, and
    // any other < or & is escaped.
    const struct {
        const char* markup;
        const char* html;
    } cases[] = {
        {"<b>fett</b> normal", "<b>fett</b> normal"},
        {"eins<br>zwei", "eins<br>zwei"},
        {"<li>Punkt</li>", "&nbsp;&nbsp;&#8226;&nbsp;Punkt<br>"},
        {"<a:\"https://velmora.de\">Web</a>",
         "<a href=\"https://velmora.de\" style=\"color:#000080; text-decoration:underline\">Web</a>"},
        {"<fc:clWhite><bc:clRed><b> Fehler </b></bc></fc> ",
         "<span style=\"color:#ffffff\"><span style=\"background-color:#ff0000\"><b> Fehler </b></span></span> "},
        {"<fc:$00FF00>gr</fc>", "<span style=\"color:#00ff00\">gr</span>"},
        {"a < b & <script>", "a &lt; b &amp; &lt;script&gt;"},
    };
    // The markup is streamed after a failure so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(label.MarkupToHtml(U(c.markup)), U(c.html)) << c.markup;
    // A link whose target equals the second argument is styled #0000ff instead of #000080; the
    // hover test below looks for that same blue in pixels.
    EXPECT_EQ(label.MarkupToHtml(QStringLiteral("<a:\"x\">L</a>"), QStringLiteral("x")),
              QStringLiteral("<a href=\"x\" style=\"color:#0000ff; text-decoration:underline\">L</a>"));
}

TEST(MirkHtmlLabel, AutoHeightFollowsTheWrappedText)
{
    TMirkHtmlLabel label;
    label.SetText(QStringLiteral("Ein langer Text, der bei schmaler Breite auf mehrere Zeilen umbrechen muss, "
                                 "weil er nicht in eine Zeile passt."));
    label.SetAutoHeight(true);
    label.show();
    // The requested height of 10 is ignored: with auto height the label takes TextHeight of its
    // new width, while the width stays as given.
    label.resize(600, 10);
    const int wide = label.height();
    EXPECT_EQ(label.width(), 600);
    label.resize(150, label.height());
    const int narrow = label.height();
    EXPECT_EQ(wide, label.TextHeight(600));
    EXPECT_EQ(narrow, label.TextHeight(150));
    // At 150 pixels the sentence wraps to three or more lines, so narrow must be at least three
    // single-line heights, e.g. wide 17 needs narrow of 51 or more.
    EXPECT_GE(narrow, 3 * wide);
    // Nothing is cut off: the last line's text reaches into the label's bottom rows.
    const QImage image = label.grab().toImage();
    bool ink = false;
    // Scans the bottom 8 rows for any pixel with lightness under 128, that is dark text; both
    // loops stop at the first one found.
    for (int y = narrow - 8; y < narrow && !ink; ++y)
        for (int x = 0; x < 150 && !ink; ++x)
            ink = image.pixelColor(x, y).lightness() < 128;
    EXPECT_TRUE(ink);
}

TEST(MirkHtmlLabel, LinkClickGoesToTheOwnerThenTheShell)
{
    // The handler either declines or claims a web address, and a local program path is never
    // handed to the shell even when unclaimed.
    const struct {
        const char* target;
        bool handled;
        const char* opened;
    } cases[] = {
        {"https://www.velmora.de/fernwartung.htm", false, "https://www.velmora.de/fernwartung.htm"},
        {"https://www.velmora.de/fernwartung.htm", true, nullptr},
        {"/usr/bin/xterm", false, nullptr},  // a program never starts from a text
    };
    for (const auto& c : cases) {
        TRecordingShell shell;
        TMirkHtmlLabel label;
        QStringList seen;
        // Records every target the label reports and sets handled from the case; the label looks
        // at handled afterwards to decide whether to open the target itself.
        label.OnLinkClick = [&](QObject*, const QString& target, bool& handled) {
            seen << target;
            handled = c.handled;
        };
        label.SetText(QStringLiteral("Hier <a:\"%1\">klicken</a>.").arg(U(c.target)));
        label.resize(300, 30);
        label.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
        // The link is located by its unhovered colour (0, 0, 128), matching the #000080 style, so
        // any other text in that colour would shift the click point.
        const QPoint link = FindColor(label.grab().toImage(), QColor(0, 0, 128));
        ASSERT_GE(link.x(), 0);
        QTest::mouseMove(&label, link);
        QTest::mouseClick(&label, Qt::LeftButton, {}, link);
        // The handler sees the raw target exactly once in every case, whatever it then decides.
        EXPECT_EQ(seen, QStringList{U(c.target)});
        if (c.opened) {
            ASSERT_EQ(shell.Opened.size(), 1);
            EXPECT_EQ(shell.Opened[0], QUrl(U(c.opened)));
        } else {
            // Both lists are checked so the path neither opens as an address nor starts as a
            // program.
            EXPECT_TRUE(shell.Opened.isEmpty());
            EXPECT_TRUE(shell.Started.isEmpty());
        }
    }
}

TEST(MirkHtmlLabel, LinkTurnsBlueUnderTheMouse)
{
    TMirkHtmlLabel label;
    label.SetText(QStringLiteral("<a:\"https://velmora.de\">Velmora</a>"));
    label.resize(200, 30);
    label.show();
    const QPoint link = FindColor(label.grab().toImage(), QColor(0, 0, 128));
    ASSERT_GE(link.x(), 0);
    // The signal is emitted directly rather than moving the mouse, so only the label's reaction to
    // linkHovered is tested: no navy pixel may remain and blue ones must appear.
    emit label.linkHovered(QStringLiteral("https://velmora.de"));
    const QImage hovered = label.grab().toImage();
    EXPECT_LT(FindColor(hovered, QColor(0, 0, 128)).x(), 0);
    EXPECT_GE(FindColor(hovered, QColor(0, 0, 255)).x(), 0);
}

TEST(MirkHtmlLabel, Screenshot)
{
    QWidget form;
    // The form fills its own background so the screenshot shows the label over a painted window;
    // auto height lets the label grow past the 20 pixels it is given.
    form.setAutoFillBackground(true);
    form.resize(420, 150);
    auto* label = new TMirkHtmlLabel(&form);
    label->setGeometry(12, 12, 396, 20);
    label->SetAutoHeight(true);
    label->SetText(U("<fc:clWhite><bc:clRed><b> Fehler </b></bc></fc> Das Fernwartungsprogramm konnte nicht "
                     "gestartet werden.<br><br><li>Laden Sie es <a:\"https://www.velmora.de/fernwartung.htm\">"
                     "selbst aus dem Internet</a> herunter.</li><li>Oder rufen Sie uns an: <b>030 1234567</b></li>"));
    form.show();
    SaveScreenshot(&form, QStringLiteral("MirkHtmlLabel"));
}
