/*
 * Tests the wish/feedback dialog that the reg master opens modally. It checks the title, the
 * feedback label and the default button. Three separate click targets, the feedback button, the
 * image and a label, each open the same rating page through the recording shell. The contact
 * button opens an info form modally on top, while the wish dialog stays visible. A fake maker site
 * answers the request for contact.ini.
 */
#include "services/Wish.h"
#include "services/Info.h"
#include "services/RegMaster.h"

#include "tests/common/RecordingShell.h"
#include "tests/common/Screenshots.h"
#include "tests/services/MakerSite.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

TEST(Wish, AsksForARatingOrAWish)
{
    MakerSite site;
    TRecordingShell shell;
    // The info form opened by the contact button reads its contact data from this route.
    site.Server.Route("/contact.ini", [](const TSeenRequest&) { return TReply::Text("Street=Am Markt 3\r\n"); });
    auto reg = MakerSite::NewRegMaster();
    bool aboutShown = false;
    WithModal([&] { reg->ShowWishDlg(); },
              [&](QDialog* dlg) {
                  auto* wish = qobject_cast<TWishDlg*>(dlg);
                  ASSERT_NE(wish, nullptr);
                  EXPECT_EQ(wish->windowTitle(), QStringLiteral("Wünsche/Feedback"));
                  EXPECT_EQ(wish->lFeedback->text(), QStringLiteral("Ihnen gefällt Velmora Sorvik?"));
                  EXPECT_TRUE(wish->Button1->isDefault());
                  SaveScreenshot(wish, QStringLiteral("WishDlg"));

                  QTest::mouseClick(wish->btnFeedback, Qt::LeftButton);
                  // Clicks inside the image at (5, 5), so the click lands on the picture itself.
                  QTest::mouseClick(wish->Image1, Qt::LeftButton, {}, QPoint(5, 5));
                  QTest::mouseClick(wish->Label2, Qt::LeftButton);
                  // The contact button shows the about box on top.
                  WithModal([&] { QTest::mouseClick(wish->btnContact, Qt::LeftButton); },
                            [&](QDialog* about) {
                                aboutShown = qobject_cast<TInfoForm*>(about) != nullptr;
                                EXPECT_TRUE(wish->isVisible());
                            });
                  QTest::mouseClick(wish->Button1, Qt::LeftButton);
              });
    EXPECT_TRUE(aboutShown);
    const QUrl rating(site.Https("/feedback.php?prog=svk"));
    // Each of the three feedback clicks opens the rating address once, giving three equal entries.
    EXPECT_EQ(shell.Opened, (QList<QUrl>{rating, rating, rating}));
}
