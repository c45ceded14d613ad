/*
 * Lays out the update assistant by fixed coordinates and drives its two modes. When the dialog is
 * shown, FormShow loads the message, fills the interval list and hooks the owner's progress
 * callbacks to the progress bar. It then either queues a check or switches the main button to
 * download. The main button runs CheckNow, which calls back into CheckForUpdates, or
 * DownloadUpdate, which calls Download. Repaint re-places the bottom panel and resizes the scroll
 * content after each change of text or height. The destructor unhooks the callbacks, and done
 * copies the chosen interval out for the caller to store.
 */
#include "services/MirkOnlineUpdateForm.h"

#include "services/MirkHtmlLabel.h"
#include "services/MirkLabel.h"
#include "services/Proxy.h"
#include "services/RegMaster.h"

#include "foundation/MirkBevel.h"
#include "foundation/MirkColors.h"
#include "foundation/MirkForms.h"
#include "foundation/MirkLog.h"
#include "foundation/MirkShell.h"
#include "platform/Exceptions.h"
#include "platform/MessageBoxes.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QThread>

#include <limits>

namespace {
// The design width and the bottom panel's height used throughout the layout. Repaint anchors the
// panel to the dialog's current height.
constexpr int ClientWidth = 548;
constexpr int BottomHeight = 55;

// The picture: a round badge with an arrow into a tray.
QPixmap UpdatePicture()
{
    QPixmap pixmap(128, 128);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient badge(QPointF(52, 44), 80);
    badge.setColorAt(0, QColor(0x6f, 0xb1, 0xf0));
    badge.setColorAt(1, QColor(0x1f, 0x5f, 0xb0));
    p.setPen(Qt::NoPen);
    p.setBrush(badge);
    p.drawEllipse(QRectF(12, 12, 104, 104));
    p.setBrush(Qt::white);
    QPainterPath arrow;
    arrow.moveTo(56, 30);
    arrow.lineTo(72, 30);
    arrow.lineTo(72, 62);
    arrow.lineTo(86, 62);
    arrow.lineTo(64, 86);
    arrow.lineTo(42, 62);
    arrow.lineTo(56, 62);
    arrow.closeSubpath();
    p.drawPath(arrow);
    p.drawRoundedRect(QRectF(38, 92, 52, 7), 3, 3);
    return pixmap;
}

TMirkLabel* LinkLabel(const QString& caption, QWidget* parent)
{
    auto* label = new TMirkLabel(parent);
    label->setText(caption);
    label->adjustSize();
    return label;
}
}  // namespace

QString UpdatePictureCredit()
{
    return QStringLiteral("Bildquelle: eigene Zeichnung der Velmora Software GmbH & Co. KG");
}

TOnlineUpdateDlg::TOnlineUpdateDlg(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Update-Assistent"));
    SetWidgetColor(this, clWindow);
    SetDesignFont(this, QStringLiteral("Segoe UI"), 12);

    Image1 = new QLabel(this);
    Image1->setPixmap(UpdatePicture());
    Image1->setGeometry(0, 0, 128, 128);
    // A plain label emits no clicks, so the dialog filters its mouse releases to show the
    // picture's source.
    Image1->installEventFilter(this);

    scMain = new QScrollArea(this);
    scMain->setGeometry(166, 35, 353, 150);
    scMain->setFrameShape(QFrame::NoFrame);
    scMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scMain->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* inner = new QWidget;
    SetWidgetColor(inner, clWindow);
    lInfo = new TMirkHtmlLabel(inner);
    lInfo->setGeometry(0, 0, 330, 20);
    lInfo->SetAutoHeight(true);
    // Marking the click as handled keeps the HTML label from acting on the link itself; the
    // address is opened here instead.
    lInfo->OnLinkClick = [](QObject*, const QString& target, bool& handled) {
        handled = true;
        OpenURL(target, true);
    };
    ProgressBar1 = new QProgressBar(inner);
    ProgressBar1->setGeometry(0, 49, 233, 17);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    // The scroll area shows at most 150 pixels; Repaint grows this inner widget when the text
    // needs more, and the vertical bar appears.
    inner->resize(330, 150);
    scMain->setWidget(inner);

    lIntervall = new QLabel(QStringLiteral("Automatisch nach neuen Versionen suchen"), this);
    lIntervall->move(166, 200);
    lIntervall->hide();
    cbAutoUpdate = new QComboBox(this);
    cbAutoUpdate->setGeometry(406, 197, 113, 23);
    cbAutoUpdate->hide();
    lProxy = LinkLabel(QStringLiteral("Proxy-Einstellungen"), this);
    lProxy->move(166, 221);
    lProxy->hide();

    pBottom = new QWidget(this);
    SetWidgetColor(pBottom, clBtnFace);
    MirkBevel1 = new TMirkBevel(pBottom);
    MirkBevel1->SetShape(TBevelShape::bsTopLine);
    lSettings = LinkLabel(QStringLiteral("Einstellungen"), pBottom);
    lSettings->move(22, 21);
    btnUpdate = new QPushButton(QStringLiteral("Neue Version suchen"), pBottom);
    btnUpdate->resize(199, 25);
    btnClose = new QPushButton(QStringLiteral("Schließen"), pBottom);
    btnClose->resize(75, 25);
    btnUpdate->setDefault(true);
    btnClose->setAutoDefault(false);

    lSettings->OnClick = [this](QObject*) { lSettingsClick(); };
    lProxy->OnClick = [this](QObject*) { lProxyClick(); };
    connect(btnUpdate, &QPushButton::clicked, this, &TOnlineUpdateDlg::btnUpdateClick);
    connect(btnClose, &QPushButton::clicked, this, &TOnlineUpdateDlg::reject);

    PrepareForm(this);
    lSettings->adjustSize();
    lProxy->adjustSize();
    lIntervall->adjustSize();
    // A wider font keeps the list beside its caption.
    cbAutoUpdate->move(qMax(cbAutoUpdate->x(), lIntervall->x() + lIntervall->width() + 8), cbAutoUpdate->y());
    // The settings row stays hidden below the bottom panel until asked for.
    setFixedSize(ClientWidth, cbAutoUpdate->y() + BottomHeight + 16);
}

TOnlineUpdateDlg::~TOnlineUpdateDlg()
{
    // The owner may outlive the dialog; clearing the callbacks stops it from calling into a
    // destroyed dialog during a later download.
    if (FOnlineUpdate) {
        FOnlineUpdate->OnProgressStart = nullptr;
        FOnlineUpdate->OnProgress = nullptr;
    }
}

void TOnlineUpdateDlg::Repaint()
{
    // The bottom panel and the buttons follow the height; Qt lays them out itself.
    pBottom->setGeometry(0, height() - BottomHeight, width(), BottomHeight);
    MirkBevel1->setGeometry(0, 0, width(), 2);
    btnClose->move(width() - 22 - btnClose->width(), 15);
    btnUpdate->move(btnClose->x() - 8 - btnUpdate->width(), 15);
    // The content height is the largest of 150, the auto-sized label and the progress bar's
    // bottom. With a 30-pixel label it stays 150; with a 300-pixel text it becomes 300.
    lInfo->parentWidget()->resize(330, qMax(150, qMax(lInfo->height(), ProgressBar1->y() + ProgressBar1->height())));
    repaint();
}

bool TOnlineUpdateDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Image1Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TOnlineUpdateDlg::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for example on restore from minimised,
    // so the setup runs only when the program shows the dialog.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TOnlineUpdateDlg::FormShow()
{
    if (FOnlineUpdate && FOnlineUpdate->RegDlg())
        setWindowTitle(FOnlineUpdate->RegDlg()->AppAndVerFull() + QStringLiteral(" Update-Assistent"));
    lInfo->SetText(UpdMessage);
    cbAutoUpdate->clear();
    const std::pair<const char*, TAutoUpdateInterval> items[] = {{"Alle 2 Wochen", aai2Weeks},
                                                                 {"Alle 4 Wochen", aai4Weeks},
                                                                 {"Alle 8 Wochen", aai8Weeks},
                                                                 {"Ein mal im Jahr", aai1Year}};
    for (const auto& [caption, value] : items)
        cbAutoUpdate->addItem(QString::fromUtf8(caption), int(value));
    // The list holds interval values as item data. A value not listed, such as aaiDisabled, finds
    // no item (-1) and falls back to the first entry, every 2 weeks.
    cbAutoUpdate->setCurrentIndex(qMax(0, cbAutoUpdate->findData(int(AutoUpdateInterval))));
    if (FOnlineUpdate) {
        FOnlineUpdate->OnProgressStart = [this](QObject* sender, qint64 size) { ProgressStart(sender, size); };
        FOnlineUpdate->OnProgress = [this](QObject* sender, qint64 bytes) { ProgressStep(sender, bytes); };
    }
    Repaint();
    // The queued call runs after the show event has finished, so the dialog is visible while the
    // check blocks.
    if (UpdAction == uaCheckForUpdate)
        // The check starts once the dialog is on the screen.
        QMetaObject::invokeMethod(this, &TOnlineUpdateDlg::CheckNow, Qt::QueuedConnection);
    else if (UpdAction == uaHasUpdate)
        SwitchToDownload();
}

void TOnlineUpdateDlg::SwitchToDownload()
{
    // The doubled ampersand shows a literal "&" instead of marking a mnemonic. From now on the
    // main button downloads.
    btnUpdate->setText(QStringLiteral("Herunterladen && Installieren"));
    CallDownloadUpdate = true;
}

void TOnlineUpdateDlg::btnUpdateClick()
{
    if (CallDownloadUpdate)
        DownloadUpdate();
    else
        CheckNow();
}

void TOnlineUpdateDlg::CheckNow()
{
    if (!FOnlineUpdate) {
        MessageDlg(QStringLiteral("Assertion fehlgeschlagen"), TMsgDlgType::mtError, mbOK);
        return;
    }
    lInfo->SetText(QStringLiteral("Suche neue Version. Bitte warten..."));
    // These progress values are fixed steps shown around the blocking check, not measured transfer
    // progress.
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    TBusyCursor::Show();
    btnUpdate->setEnabled(false);
    Repaint();
    ProgressBar1->setValue(40);
    Repaint();
    QThread::msleep(500);
    ProgressBar1->setValue(60);

    QString msg;
    TUpdateAction action = uaNone;
    QString failure;
    try {
        // Always a forced check. NewLastMsgID is updated in place, so Execute stores the highest
        // news id after the dialog closes.
        FOnlineUpdate->CheckForUpdates(msg, action, ucmAlways, NewLastMsgID);
        if (action == uaHasUpdate)
            SwitchToDownload();
    } catch (const std::exception& e) {
        const auto* own = dynamic_cast<const Exception*>(&e);
        failure = own ? own->Message() : QString::fromUtf8(e.what());
    }
    TBusyCursor::Hide();
    ProgressBar1->hide();
    // The button stays usable only to retry after an error or to download a found update.
    btnUpdate->setEnabled(action == uaError || action == uaHasUpdate);
    lInfo->SetText(msg);
    Repaint();
    // What the check itself raised goes to the error box once the dialog is tidy again.
    if (!failure.isNull())
        MessageDlg(failure, TMsgDlgType::mtError, mbOK);
}

void TOnlineUpdateDlg::DownloadUpdate()
{
    lInfo->SetText(QStringLiteral("Das Installationsprogramm wird in Ihren Download-Ordner heruntergeladen."));
    TBusyCursor::Show();
    btnUpdate->setEnabled(false);
    Repaint();
    QString errorMsg;
    // On success Download starts the installer and ends the program through TerminateApplication;
    // only a failure shows its message here.
    if (!FOnlineUpdate->Download(errorMsg)) {
        ProgressBar1->hide();
        lInfo->SetText(errorMsg);
    }
    TBusyCursor::Hide();
    // The button is enabled again in download mode, so pressing it retries the download.
    btnUpdate->setEnabled(true);
    Repaint();
}

void TOnlineUpdateDlg::ProgressStart(QObject*, qint64 size)
{
    // QProgressBar works with int, so a size above the int range is refused instead of truncated.
    if (size > std::numeric_limits<int>::max())
        throw Exception(QStringLiteral("Die Datei ist mit %1 Bytes zu groß.").arg(size));
    ProgressBar1->setValue(0);
    // A maximum of at least 1 keeps the bar from showing Qt's busy indicator, which appears when
    // minimum and maximum are both 0; a size of 0 becomes 1.
    ProgressBar1->setMaximum(int(qMax<qint64>(size, 1)));
    ProgressBar1->show();
}

void TOnlineUpdateDlg::ProgressStep(QObject*, qint64 bytes)
{
    // Received bytes are clamped to the maximum, so a transfer longer than announced keeps the bar
    // full.
    ProgressBar1->setValue(int(qMin<qint64>(bytes, ProgressBar1->maximum())));
    repaint();
}

// Shows the settings row once and grows the dialog so that it sits above the bottom panel, which
// Repaint moves down to the new height.
void TOnlineUpdateDlg::lSettingsClick()
{
    lSettings->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{lIntervall, cbAutoUpdate, lProxy})
        w->show();
    setFixedSize(width(), lProxy->y() + lProxy->height() + BottomHeight + 16);
    Repaint();
}

void TOnlineUpdateDlg::lProxyClick()
{
    TProxyDlg::Execute(RegDlg, this);
}

void TOnlineUpdateDlg::Image1Click()
{
    MessageDlg(UpdatePictureCredit(), TMsgDlgType::mtInformation, mbOK);
}

void TOnlineUpdateDlg::done(int result)
{
    // Runs for every way of closing, including the close button and Escape, so the interval shown
    // in the list is always handed back.
    AutoUpdateInterval = static_cast<TAutoUpdateInterval>(cbAutoUpdate->currentData().toInt());
    QDialog::done(result);
}
