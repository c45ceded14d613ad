#include "services/DxsCore.h"

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// A control that counts its paintings and clicks.
class TCountingControl : public TdxCustomControl {
public:
    using TdxCustomControl::TdxCustomControl;
    int Paints = 0;
    int Clicks = 0;
    void Click() override
    {
        ++Clicks;
        TdxCustomControl::Click();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++Paints;
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
    }
};

// A window with an edit and two controls, shown and active.
struct TWindow {
    QWidget Window;
    QLineEdit* Edit;
    TCountingControl* First;
    TCountingControl* Second;
    TWindow()
    {
        auto* layout = new QVBoxLayout(&Window);
        Edit = new QLineEdit;
        First = new TCountingControl;
        Second = new TCountingControl;
        for (QWidget* w : {static_cast<QWidget*>(Edit), static_cast<QWidget*>(First), static_cast<QWidget*>(Second)}) {
            w->setFocusPolicy(Qt::StrongFocus);
            w->setMinimumSize(80, 25);
            layout->addWidget(w);
        }
        Window.show();
        Window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
        Edit->setFocus();
        QApplication::processEvents();
    }
};

void Enter(QWidget* w)
{
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &event);
}

void Leave(QWidget* w)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

// The paintings that pending updates cause.
int PaintsAfter(TCountingControl* control, const std::function<void()>& action)
{
    QApplication::processEvents();
    const int before = control->Paints;
    action();
    QApplication::processEvents();
    return control->Paints - before;
}
}  // namespace

TEST(DxsCore, StartsInTheDefaultState)
{
    TdxCustomControl control;
    EXPECT_EQ(control.DrawState, TdxDrawStates(dsDefault));
    EXPECT_FALSE(control.IsSibling);
    EXPECT_FALSE(control.Locked());
    EXPECT_EQ(control.ModalResult(), mrNone);
    control.SetVersion(QStringLiteral("1.2"));
    EXPECT_EQ(control.Version(), QString());
}

TEST(DxsCore, DrawStatesFollowMouseAndFocus)
{
    TWindow w;
    TCountingControl* c = w.First;
    Enter(c);
    EXPECT_EQ(c->DrawState, dsDefault | dsHotLight);
    QTest::mousePress(c, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(c->hasFocus());
    EXPECT_EQ(c->DrawState, dsDefault | dsHotLight | dsFocused | dsSelected);
    // Released outside: no click, no longer selected.
    QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(-20, 5));
    EXPECT_EQ(c->Clicks, 0);
    EXPECT_EQ(c->DrawState, dsDefault | dsHotLight | dsFocused);
    Leave(c);
    EXPECT_EQ(c->DrawState, dsDefault | dsFocused);
    // Pressed and released over the control: one click.
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(c->Clicks, 1);
    // The right button selects nothing, but its release ends a selection.
    QTest::mousePress(c, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(c, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_TRUE(c->DrawState & dsSelected);
    QTest::mouseRelease(c, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(c->DrawState & dsSelected);
    QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(5, 5));
    // Focus leaving takes the focus and a selection away.
    QTest::mousePress(c, Qt::LeftButton, {}, QPoint(5, 5));
    w.Edit->setFocus();
    EXPECT_EQ(c->DrawState, TdxDrawStates(dsDefault));
    QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(5, 5));
}

TEST(DxsCore, IsSiblingFollowsTheFocusAnywhereOnTheWindow)
{
    TWindow w;
    EXPECT_FALSE(w.First->IsSibling);
    w.Second->setFocus();
    EXPECT_TRUE(w.First->IsSibling);
    EXPECT_TRUE(w.Second->IsSibling);
    w.Edit->setFocus();
    EXPECT_FALSE(w.First->IsSibling);
    EXPECT_FALSE(w.Second->IsSibling);
}

TEST(DxsCore, PaintLockDoesNotNest)
{
    TWindow w;
    TCountingControl* c = w.First;
    int entered = 0;
    c->OnMouseEnter = [&entered, c](QObject* sender) {
        EXPECT_EQ(sender, c);
        ++entered;
    };
    c->LockUpdate();
    c->LockUpdate();
    // Locked: the state changes and the event fires, without a repaint.
    EXPECT_EQ(PaintsAfter(c, [c] { Enter(c); }), 0);
    EXPECT_EQ(entered, 1);
    EXPECT_TRUE(c->DrawState & dsHotLight);
    EXPECT_EQ(PaintsAfter(c, [c] { c->UnlockUpdate(); }), 1);
    EXPECT_FALSE(c->Locked());
    EXPECT_EQ(PaintsAfter(c, [c] { Leave(c); }), 1);
}

TEST(DxsCore, AcceleratorClicks)
{
    TWindow w;
    w.First->SetCaption(QStringLiteral("&Speichern"));
    EXPECT_EQ(w.First->AccelChar(), QStringLiteral("s"));
    // A plain letter in another control does nothing.
    QTest::keyClick(w.Edit, Qt::Key_S);
    EXPECT_EQ(w.First->Clicks, 0);
    // With Alt it clicks from anywhere on the window.
    QTest::keyClick(w.Edit, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(w.First->Clicks, 1);
    // The plain letter clicks the control that has the focus.
    w.First->setFocus();
    QTest::keyClick(w.First, Qt::Key_S);
    EXPECT_EQ(w.First->Clicks, 2);
    // A disabled control does not click.
    w.First->setEnabled(false);
    QTest::keyClick(w.Edit, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(w.First->Clicks, 2);

    TdxCustomControl plain;
    plain.SetCaption(QStringLiteral("Tom && Jerry"));
    EXPECT_EQ(plain.AccelChar(), QString());
}

TEST(DxsCore, ClickHandsTheModalResultToTheDialog)
{
    for (const int modalResult : {int(mrOk), int(mrNone)}) {
        QDialog dialog;
        auto* control = new TCountingControl(&dialog);
        control->resize(80, 25);
        control->SetModalResult(modalResult);
        int clicked = 0;
        control->OnClick = [&clicked](QObject*) { ++clicked; };
        bool open = false;
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, 5));
            open = dialog.isVisible();
            if (open)
                dialog.done(42);
        });
        const int result = dialog.exec();
        EXPECT_EQ(clicked, 1);
        EXPECT_EQ(open, modalResult == mrNone) << modalResult;
        EXPECT_EQ(result, modalResult == mrNone ? 42 : modalResult);
    }
}

TEST(DxsCore, GradientBitmap)
{
    auto row = [](const QImage& image) {
        QList<QRgb> pixels;
        for (int x = 0; x < image.width(); ++x)
            pixels.append(image.pixel(x, 0) & 0xFFFFFF);
        return pixels;
    };
    QImage bitmap;
    TdxCustomControl::MakeGradientBitmap(4, 1, clBlack, clWhite, 2, 0, false, bitmap);
    EXPECT_EQ(row(bitmap), (QList<QRgb>{0, 0, 0xFFFFFF, 0xFFFFFF}));
    TdxCustomControl::MakeGradientBitmap(4, 1, clBlack, clWhite, 2, 2, false, bitmap);
    EXPECT_EQ(row(bitmap), (QList<QRgb>{0xFFFFFF, 0xFFFFFF, 0, 0}));
    // Three steps: the middle one is 127.5, rounded to even.
    TdxCustomControl::MakeGradientBitmap(3, 1, clBlack, clWhite, 3, 0, false, bitmap);
    EXPECT_EQ(row(bitmap), (QList<QRgb>{0, 0x808080, 0xFFFFFF}));
    // Top to bottom, with Color2 on top for direction 3.
    TdxCustomControl::MakeGradientBitmap(2, 40, RGBColor(200, 0, 0), RGBColor(0, 0, 100), 8, 1, false, bitmap);
    EXPECT_EQ(bitmap.size(), QSize(2, 40));
    EXPECT_EQ(bitmap.pixel(1, 0) & 0xFFFFFF, qRgb(200, 0, 0) & 0xFFFFFFu);
    EXPECT_EQ(bitmap.pixel(1, 39) & 0xFFFFFF, qRgb(0, 0, 100) & 0xFFFFFFu);
    TdxCustomControl::MakeGradientBitmap(2, 40, RGBColor(200, 0, 0), RGBColor(0, 0, 100), 8, 3, false, bitmap);
    EXPECT_EQ(bitmap.pixel(0, 0) & 0xFFFFFF, qRgb(0, 0, 100) & 0xFFFFFFu);
    // Dithering frays each band into the next with the colour before it; the first band
    // stays whole, the last shows its own colour or its neighbour's.
    TdxCustomControl::MakeGradientBitmap(64, 48, clBlack, clWhite, 4, 1, true, bitmap);
    for (int y = 0; y < 12; ++y)
        EXPECT_EQ(bitmap.pixel(40, y) & 0xFFFFFF, 0u) << y;
    for (int x = 0; x < 64; ++x) {
        const QRgb last = bitmap.pixel(x, 47) & 0xFFFFFF;
        EXPECT_TRUE(last == 0xFFFFFFu || last == 0xAAAAAAu) << x;
    }
    // No size: the bitmap stays as it was.
    QImage kept(5, 5, QImage::Format_RGB32);
    kept.fill(Qt::red);
    TdxCustomControl::MakeGradientBitmap(0, 10, clBlack, clWhite, 2, 0, false, kept);
    TdxCustomControl::MakeGradientBitmap(10, -1, clBlack, clWhite, 2, 0, false, kept);
    EXPECT_EQ(kept.size(), QSize(5, 5));
    EXPECT_EQ(kept.pixel(2, 2), QColor(Qt::red).rgb());
}

TEST(DxsCore, DrawLineLeavesOutTheEndPoint)
{
    QImage image(6, 3, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    TdxCustomControl::DrawLine(painter, 0, 1, 4, 1);
    painter.end();
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(image.pixel(x, 1) == QColor(Qt::black).rgb(), x < 4) << x;
}

TEST(DxsCore, CaptionMeasuring)
{
    TdxCustomControl control;
    QImage image(100, 50, QImage::Format_RGB32);
    QPainter painter(&image);
    const TdxFont font{control.font(), clBlack};
    const int line = QFontMetrics(font.Font).height();
    // An empty caption measures one blank: one line high.
    QRect empty(10, 10, 80, 30);
    control.DrawCaptionText(painter, QString(), DT_CALCRECT | DT_WORDBREAK, empty, true, true, font);
    EXPECT_EQ(empty.topLeft(), QPoint(10, 10));
    EXPECT_EQ(empty.height(), line);
    EXPECT_GT(empty.width(), 0);
    // The accelerator's "&" is no character of its own unless ShowAccelChar is off.
    QRect with(0, 0, 100, 30), without(0, 0, 100, 30);
    control.DrawCaptionText(painter, QStringLiteral("&OK"), DT_CALCRECT, with, true, true, font);
    control.DrawCaptionText(painter, QStringLiteral("&OK"), DT_CALCRECT, without, false, true, font);
    EXPECT_LT(with.width(), without.width());
    // A long text wraps within the width.
    QRect wrapped(0, 0, 80, 30);
    control.DrawCaptionText(painter, QStringLiteral("Ein langer Text für die Taste"), DT_CALCRECT | DT_WORDBREAK,
                            wrapped, true, true, font);
    EXPECT_LE(wrapped.width(), 80);
    EXPECT_GE(wrapped.height(), 2 * line);
}
