#pragma once
// The splash window a program may show while it starts: borderless and centred. With a
// logo picture ("Logo.png" in the program folder unless set otherwise) it takes the
// logo's size and shows the logo with an optional caption drawn on it (in a box of its
// own colour when asked), an optional frame and, with Transparent, white areas slightly
// see-through (where the window system composites; elsewhere it shows opaque). Without a
// logo it is a white panel reading "Wird geladen...".
//
// The picture is prepared each time the window shows; changing the settings while it is
// shown has no effect until it shows again.

#include "foundation/MirkColors.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>

class QLabel;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TMirkSplashDlg : public QDialog {
    Q_OBJECT
public:
    explicit TMirkSplashDlg(QWidget* AOwner = nullptr);
    ~TMirkSplashDlg() override;

    QLabel* pMsg;

    QString LogoFile;
    bool Transparent = false;
    int CaptionPosX = 0;  // negative: placed automatically (see CaptionPosXAlignment)
    int CaptionPosY = 0;
    TAlignment CaptionPosXAlignment = taLeftJustify;
    int CaptionMarginLR = 0;
    int CaptionMarginTB = 0;
    TColor CaptionBgColor = clNone;
    TColor FrameColor = clNone;
    QString SubCaption;

    // The logo as it is shown (32 bits per pixel; premultiplied alpha with Transparent);
    // null without a logo.
    const QImage& Logo() const { return bgBMP; }
    // Whether the window shows with per-pixel alpha.
    bool Layered() const { return FLayered; }

    // Whether the window system composites translucent windows; replaceable for tests.
    static std::function<bool()> Composites;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FormCreate();
    void PrepareLogo();
    void RenderSplash();

    QImage bgBMP;
    bool FLayered = false;
};
