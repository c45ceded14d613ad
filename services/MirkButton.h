#pragma once
// The owner-drawn push button: three looks (a flat colour, pictures, or generated
// gradients), each with its own appearance for the five situations up, pressed, focused,
// mouse over and disabled; a rectangular or rounded shape with an optional window mask;
// two captions with their own fonts per situation; a glyph (bitmap, PNG, animated GIF or
// the icon of its action); keyboard handling like a dialog button (Enter, Escape, Space,
// the accelerator) and optional sounds on click and on mouse entry.
//
// The looks of the picture and gradient styles are prepared once as bitmaps and only
// copied when painting; they are rebuilt after a change of size, style, border, quality,
// colour or picture.

#include "services/DxsCore.h"

#include <QImage>
#include <QPointer>
#include <QStringList>

#include <memory>

class QAction;
class QMovie;
class QBuffer;

enum class TMirkBtnStyle { btsColor, btsImage, btsGradient };
enum class TMirkBorderStyle { bdsNone, bdsSingle, bds3D };
enum class TShapeForm { sfmRect, sfmRound };
enum class TVAlignment { taTop, taMiddle, taBottom };
enum class THAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TdxLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum class TdxQuality { bqLow, bqMiddle, bqHigh };
enum class TButtonState { bsUnknown, bsUp, bsDown, bsFocus, bsDisabled, bsMouseMove };
enum class TTransparentModeEx { tmPixelTopLeft, tmPixelBottomLeft, tmColor, tmNone };

// A picture setting: a bitmap, PNG or icon as an image; a GIF keeps its file so that it
// can run as an animation.
struct TMirkPicture {
    QImage Image;
    QByteArray GifData;

    // No picture, or one of no size.
    bool IsEmpty() const { return Image.isNull() || Image.width() == 0 || Image.height() == 0; }
    bool IsGif() const { return !GifData.isEmpty(); }
    // Reads any picture file Qt reads; EInvalidGraphic (or EFOpenError) when it cannot.
    static TMirkPicture FromFile(const QString& fileName);
    static TMirkPicture FromData(const QByteArray& data);
    static TMirkPicture FromImage(const QImage& image);
    bool operator==(const TMirkPicture& other) const { return Image == other.Image && GifData == other.GifData; }
};

class TMirkButton : public TdxCustomControl {
    Q_OBJECT
public:
    explicit TMirkButton(QWidget* parent = nullptr);
    ~TMirkButton() override;

    // ---- Dialog ----
    bool Default() const { return FDefault; }
    virtual void SetDefault(bool value);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool value);
    // The action: the button shows its text and icon, follows its enabled state and its
    // visibility and triggers it on a click.
    QAction* Action() const { return FAction; }
    void SetAction(QAction* action);

    // ---- Look ----
    TMirkBtnStyle Style() const { return FStyle; }
    void SetStyle(TMirkBtnStyle value);
    TShapeForm Shape() const { return FShape; }
    void SetShape(TShapeForm value);
    TMirkBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TMirkBorderStyle value);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor value);
    TColor BorderColorLight() const { return FBorderColorLight; }
    void SetBorderColorLight(TColor value);
    TColor BorderColorDarkShadow() const { return FBorderColorDarkShadow; }
    void SetBorderColorDarkShadow(TColor value);
    // The border shows only while the button is highlighted or pressed.
    bool BorderHover() const { return FBorderHover; }
    void SetBorderHover(bool value);
    TdxQuality GradientQuality() const { return FGradientQuality; }
    virtual void SetGradientQuality(TdxQuality value);
    bool ShowFocusRect() const { return FShowFocusRect; }
    virtual void SetShowFocusRect(bool value);
    bool ShowFocusColorRect() const { return FShowFocusColorRect; }
    void SetShowFocusColorRect(bool value) { FShowFocusColorRect = value; }
    bool ShowFocusColorRectLineOnly() const { return FShowFocusColorRectLineOnly; }
    void SetShowFocusColorRectLineOnly(bool value);
    bool HideDisabled() const { return FHideDisabled; }
    void SetHideDisabled(bool value);

    // ---- Colours ----
    TColor ColorUp() const { return FColorUp; }
    void SetColorUp(TColor value);
    TColor ColorDown() const { return FColorDown; }
    void SetColorDown(TColor value);
    TColor ColorFocus() const { return FColorFocus; }
    void SetColorFocus(TColor value);
    TColor ColorDisabled() const { return FColorDisabled; }
    void SetColorDisabled(TColor value);
    TColor ColorMouseMove() const { return FColorMouseMove; }
    void SetColorMouseMove(TColor value);
    bool AutoDisable() const { return FAutoDisable; }
    void SetAutoDisable(bool value);
    bool AutoFocus() const { return FAutoFocus; }
    void SetAutoFocus(bool value);
    bool AutoMouseMove() const { return FAutoMouseMove; }
    void SetAutoMouseMove(bool value);

    // ---- Pictures ----
    const TMirkPicture& ImageUp() const { return FImageUp; }
    void SetImageUp(const TMirkPicture& value);
    const TMirkPicture& ImageDown() const { return FImageDown; }
    void SetImageDown(const TMirkPicture& value);
    const TMirkPicture& ImageFocus() const { return FImageFocus; }
    void SetImageFocus(const TMirkPicture& value);
    const TMirkPicture& ImageDisabled() const { return FImageDisabled; }
    void SetImageDisabled(const TMirkPicture& value);
    const TMirkPicture& ImageMouseMove() const { return FImageMouseMove; }
    void SetImageMouseMove(const TMirkPicture& value);
    // Pictures are stretched by nine-slice tiling with the four margins below.
    bool ImageTile() const { return FImageTile; }
    void SetImageTile(bool value);
    int ImgBorderLeft() const { return FImgBorder[0]; }
    int ImgBorderTop() const { return FImgBorder[1]; }
    int ImgBorderRight() const { return FImgBorder[2]; }
    int ImgBorderBottom() const { return FImgBorder[3]; }
    void SetImgBorderLeft(int value) { SetImgBorder(0, value); }
    void SetImgBorderTop(int value) { SetImgBorder(1, value); }
    void SetImgBorderRight(int value) { SetImgBorder(2, value); }
    void SetImgBorderBottom(int value) { SetImgBorder(3, value); }
    TTransparentModeEx TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentModeEx value);
    TColor TransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(TColor value);

    // ---- Captions ----
    QString Caption2() const { return FCaption2; }
    void SetCaption2(const QString& value);
    // The fonts of the situations: 0 up (Font/Font2), 1 pressed, 2 focus, 3 disabled,
    // 4 mouse over.
    enum TFontSituation { fsUp, fsDown, fsFocus, fsDisabled, fsMouseMove };
    TdxFont SituationFont(int caption, TFontSituation situation) const;
    void SetSituationFont(int caption, TFontSituation situation, const TdxFont& value);
    bool SituationFontUse(int caption, TFontSituation situation) const;
    void SetSituationFontUse(int caption, TFontSituation situation, bool value);
    TdxFont Font2() const { return FFonts[1][fsUp]; }
    void SetFont2(const TdxFont& value) { SetSituationFont(2, fsUp, value); }
    bool AutoDisableFont1() const { return FAutoDisableFont[0]; }
    void SetAutoDisableFont1(bool value);
    bool AutoDisableFont2() const { return FAutoDisableFont[1]; }
    void SetAutoDisableFont2(bool value);
    bool ShowAccelChar() const { return FShowAccelChar; }
    virtual void SetShowAccelChar(bool value);
    THAlignment AlignmentH() const { return FAlignmentH; }
    void SetAlignmentH(THAlignment value);
    TVAlignment AlignmentV() const { return FAlignmentV; }
    void SetAlignmentV(TVAlignment value);
    int ContentBorderLeft() const { return FContentBorder[0]; }
    int ContentBorderTop() const { return FContentBorder[1]; }
    int ContentBorderRight() const { return FContentBorder[2]; }
    int ContentBorderBottom() const { return FContentBorder[3]; }
    void SetContentBorderLeft(int value) { SetContentBorder(0, value); }
    void SetContentBorderTop(int value) { SetContentBorder(1, value); }
    void SetContentBorderRight(int value) { SetContentBorder(2, value); }
    void SetContentBorderBottom(int value) { SetContentBorder(3, value); }
    bool ContentBorderUse() const { return FContentBorderUse; }
    void SetContentBorderUse(bool value);

    // ---- Glyph ----
    const TMirkPicture& Glyph() const { return FGlyph; }
    virtual void SetGlyph(const TMirkPicture& value);
    TdxLayout GlyphLayout() const { return FGlyphLayout; }
    virtual void SetGlyphLayout(TdxLayout value);
    int GlyphSpacing() const { return FGlyphSpacing; }
    virtual void SetGlyphSpacing(int value);
    bool GlyphTransparent() const { return FGlyphTransparent; }
    void SetGlyphTransparent(bool value);
    // A disabled glyph is recoloured towards ColorDisabled.
    bool AutoGray() const { return FAutoGray; }
    virtual void SetAutoGray(bool value);
    // The glyph changed: the cache is dropped and a GIF starts running.
    void GlyphChanged();

    // ---- Sound ----
    bool SoundEnabled() const { return FSoundEnabled; }
    void SetSoundEnabled(bool value) { FSoundEnabled = value; }
    QString SoundFileClick() const { return FSoundFileClick; }
    void SetSoundFileClick(const QString& value) { FSoundFileClick = value; }
    QString SoundFileEnter() const { return FSoundFileEnter; }
    void SetSoundFileEnter(const QString& value) { FSoundFileEnter = value; }
    // The alias under which this button's sounds play: "MirkSBtnAlias" and its object name.
    QString SoundAlias() const;

    // The settings a form resource would store: every one whose value differs from its
    // declared default, and every one without a declared default.
    QStringList StoredProperties() const;

    // The situation predicates of painting.
    bool HasHighlightLook() const;
    bool IsMouseMoveLook() const { return HasHighlightLook() && (DrawState & dsHotLight); }
    bool IsDownLook() const { return (DrawState & dsHotLight) && (DrawState & dsSelected); }
    bool IsFocusLook() const { return HasHighlightLook() && !(DrawState & dsHotLight); }
    bool IsUpLook() const { return isEnabled() && !IsMouseMoveLook() && !IsDownLook() && !IsFocusLook(); }

    // Read-only views for painting checks.
    int BorderWidth() const { return FBw; }
    int ClWidth() const { return FClWidth; }
    int ClHeight() const { return FClHeight; }
    bool ShowBorder() const { return FShowBorder; }
    int ColSteps() const { return FColSteps; }
    TButtonState ButtonState() const { return FButtonState; }
    QPoint GlyphPos() const { return QPoint(FGlyphX, FGlyphY); }
    bool GlyphAnimated() const;
    // The prepared bitmaps: 0 up, 1 pressed, 2 focus, 3 mouse over, 4 disabled.
    const QImage& PreparedImage(int index) const { return FImagesFX[index]; }
    bool HasRegion() const { return FCroped; }

    // The requested size is replaced by the picture's size plus the border for an
    // untiled picture look; Qt's own resize and layouts get that size too.
    void SetBounds(int left, int top, int width, int height);

    void Click() override;

protected:
    void DoEnabledChanged() override;
    void DoLeftDown() override;
    void DoMouseEnter() override;
    void DoResize() override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int S(int n) const;
    void SetImgBorder(int index, int value);
    void SetContentBorder(int index, int value);
    void UpdateBorders();
    void AutoSizeToImage();
    // The untiled picture look gives the button its size.
    bool HasPictureSize() const { return FStyle == TMirkBtnStyle::btsImage && !FImageTile && !FImageUp.IsEmpty(); }
    void HoldSize(const QSize& size);
    void ReleaseSize();
    bool HasPreparedImages() const { return FStyle != TMirkBtnStyle::btsColor; }
    void CreatePreparedImages();
    void FreePreparedImages();
    void RebuildImages();
    void RebuildUp();
    void RebuildDown();
    void RebuildFocus();
    void RebuildMouseMove();
    void RebuildDisabled();
    void PictureInto(const TMirkPicture& picture, QImage& target) const;
    void DerivedInto(int amount, QImage& target) const;
    void RemoveRegion();
    void ApplyRegion();
    void ResetGlyphCache();
    void DropGrayGlyph();
    void UpdateGlyphCache();
    void StartMovie(const QByteArray& gif);
    void DrawGlyphFrame();
    void PlaySoundFile(const QString& fileName);
    void WatchWindow();
    void ActionChanged();
    void ActionVisibleChanged();
    // Rebuilds what a change left stale (prepared bitmaps, the mask) before painting.
    void PrepareLooks();
    void Paint(QPainter& painter);

    bool FDefault = false;
    bool FCancel = false;
    QPointer<QAction> FAction;
    TMirkBtnStyle FStyle = TMirkBtnStyle::btsGradient;
    TShapeForm FShape = TShapeForm::sfmRound;
    TMirkBorderStyle FBorderStyle = TMirkBorderStyle::bdsSingle;
    TColor FBorderColor = clBlack;
    TColor FBorderColorLight = clBtnHighlight;
    TColor FBorderColorDarkShadow = cl3DDkShadow;
    bool FBorderHover = false;
    TdxQuality FGradientQuality = TdxQuality::bqHigh;
    bool FShowFocusRect = true;
    bool FShowFocusColorRect = true;
    bool FShowFocusColorRectLineOnly = false;
    bool FHideDisabled = false;
    TColor FColorUp = 0xE7EBEF;
    TColor FColorDown = 0xC6CFD6;
    TColor FColorFocus = 0xEF846D;
    TColor FColorDisabled = clBtnFace;
    TColor FColorMouseMove = 0x0096E7;
    bool FAutoDisable = false;
    bool FAutoFocus = false;
    bool FAutoMouseMove = false;
    TMirkPicture FImageUp, FImageDown, FImageFocus, FImageDisabled, FImageMouseMove;
    bool FImageTile = false;
    int FImgBorder[4] = {0, 0, 0, 0};
    TTransparentModeEx FTransparentMode = TTransparentModeEx::tmPixelBottomLeft;
    TColor FTransparentColor = 0xFF00FF;
    QString FCaption2;
    TdxFont FFonts[2][5];  // [caption][situation]; FFonts[0][fsUp] is unused (the control's Font)
    bool FFontUse[2][5] = {};
    bool FAutoDisableFont[2] = {true, true};
    bool FShowAccelChar = true;
    THAlignment FAlignmentH = THAlignment::taCenter;
    TVAlignment FAlignmentV = TVAlignment::taMiddle;
    int FContentBorder[4] = {0, 0, 0, 0};
    bool FContentBorderUse = false;
    TMirkPicture FGlyph;
    TdxLayout FGlyphLayout = TdxLayout::blGlyphLeft;
    int FGlyphSpacing = 3;
    bool FGlyphTransparent = true;
    bool FAutoGray = true;
    bool FSoundEnabled = false;
    QString FSoundFileClick, FSoundFileEnter;

    int FBw = 0;
    int FClWidth = 0, FClHeight = 0;
    bool FShowBorder = true;
    bool FMustRefreshImagesFX = true;
    bool FMustCrop = true;
    bool FCroped = false;
    int FColSteps = 32;
    bool FHasImagesFX = false;
    QImage FImagesFX[5];
    int FFocusWidth = 2;
    int FEdgeRound = 6;
    int FDeclaredWidth = 75, FDeclaredHeight = 25;
    bool FSizeHeld = false;

    QImage FImage;  // the cached glyph
    std::unique_ptr<QBuffer> FMovieData;
    std::unique_ptr<QMovie> FMovie;
    int FGlyphX = 0, FGlyphY = 0;
    bool FGlyphXCalced = false;
    bool FDisplayDisabledGlyph = false;
    bool FDisplayDisabledGlyphOld = false;
    TButtonState FButtonState = TButtonState::bsUnknown;
    TButtonState FOldButtonState = TButtonState::bsUnknown;
    bool FFirstPaint = true;
    bool FSoundPlayed = false;
    bool FDestroying = false;
    QPointer<QWidget> FWatchedWindow;
};
