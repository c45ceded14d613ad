/*
 * Shows the confirmation a user must give before the database structure is updated. The
 * constructor builds every panel once: the title with its warning, two alternative step lists (one
 * for a local database file, with a backup button, and one for a server database), the last step
 * with the database path and a text field for the typed confirmation, and the button strip. Each
 * time the dialog is shown, FormShow fills in DBConnectionInfo, shows the step list that matches
 * UseServer, renumbers the last step and fixes the dialog's height. The dialog ends with mrYes
 * only through Button1Click; every other way out ends with mrCancel.
 */
#include "database/MirkDbUpdaterConfirm.h"

#include "foundation/MirkBevel.h"
#include "foundation/MirkColors.h"
#include "foundation/MirkForms.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkShell.h"
#include "foundation/MirkStrings.h"
#include "platform/MessageBoxes.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Fixed client width in pixels, shared by the constructor's resize, the bevel's geometry and
// FormShow's setFixedSize.
constexpr int ClientWidth = 578;
// Same left and right margin for the title, the step grids and the button strip, so that their
// contents line up.
constexpr int Side = 16;
// Fixed height of the button strip; FormShow adds it to the computed dialog height.
constexpr int BottomHeight = 42;
// Minimum width of the number column, so that step texts start at the same x in all three grids.
constexpr int NumberWidth = 20;

// Plain text format keeps a label from reading its text as rich text, for example a database path
// that contains angle brackets.
QLabel* Text(const QString& text, bool bold = false)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

// The pixmap is scaled into a fixed 32x32 box, whatever size the icon source delivers.
QLabel* Picture(const QPixmap& pixmap)
{
    auto* label = new QLabel;
    label->setFixedSize(32, 32);
    label->setPixmap(pixmap.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return label;
}

// A panel whose rows are a bold step number and the step's contents.
QGridLayout* StepGrid(QWidget* panel)
{
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(Side, 0, Side, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, NumberWidth);
    grid->setColumnStretch(1, 1);
    return grid;
}

// Each call appends one row at the grid's current row count, so steps appear in the order they are
// added.
void AddStep(QGridLayout* grid, QLabel* number, QWidget* contents)
{
    const int row = grid->rowCount();
    grid->addWidget(number, row, 0, Qt::AlignTop);
    grid->addWidget(contents, row, 1);
}
}  // namespace

TMirkDbUpdaterConfirmDlg::TMirkDbUpdaterConfirmDlg(QWidget* parent) : QDialog(parent)
{
    // A title bar with only a close button, so the window cannot be minimised or maximised.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetWidgetColor(this, clWindow);
    SetDesignFont(this, QStringLiteral("Segoe UI"), 12);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 32, 0, 0);
    main->setSpacing(0);

    // The title: what the update means, and the warning.
    pTitle = new QWidget;
    auto* title = new QGridLayout(pTitle);
    title->setContentsMargins(Side, 0, Side, 0);
    title->setHorizontalSpacing(12);
    title->setVerticalSpacing(12);
    title->setColumnStretch(1, 1);
    // Some platform themes have no "view-refresh" icon; the style's reload icon is used in its
    // place.
    QIcon update = QIcon::fromTheme(QStringLiteral("view-refresh"));
    if (update.isNull())
        update = style()->standardIcon(QStyle::SP_BrowserReload);
    Image2 = Picture(update.pixmap(32, 32));
    Image1 = Picture(QPixmap::fromImage(GetMsgIconHandle(TMsgDlgType::mtWarning, 32)));
    title->addWidget(Image2, 0, 0, Qt::AlignTop);
    title->addWidget(
        Text(QStringLiteral("Damit Sie die Datenbank, die Ihre Daten enthält, mit dieser Programmversion "
                            "nutzen können, muss die Datenbank auf eine neue Version aktualisiert werden.")),
        0, 1);
    title->addWidget(Text(QStringLiteral("Nach der Aktualisierung kann die Datenbank nicht mehr mit älteren "
                                         "Programmversionen geöffnet werden.")),
                     1, 1);
    title->addWidget(Image1, 2, 0, Qt::AlignTop);
    title->addWidget(Text(QStringLiteral("Sie MÜSSEN vor der Aktualisierung folgende Schritte durchführen, da Ihre "
                                         "Daten ansonsten unwiederbringlich beschädigt werden könnten:"),
                          true),
                     2, 1);
    main->addWidget(pTitle);
    main->addSpacing(16);

    // A local file: the backup, with its button.
    pLocalFile = new QWidget;
    QGridLayout* local = StepGrid(pLocalFile);
    auto* backup = new QWidget;
    auto* backupLayout = new QVBoxLayout(backup);
    backupLayout->setContentsMargins(0, 0, 0, 0);
    backupLayout->addWidget(Text(QStringLiteral("Fertigen Sie eine Datensicherung der Datenbank an.")));
    Button3 = new QPushButton(QStringLiteral("Datensicherung starten..."));
    // Without this, Enter while the backup button has focus would start a backup instead of
    // reaching the default "Nein" button.
    Button3->setAutoDefault(false);
    backupLayout->addWidget(Button3, 0, Qt::AlignLeft);
    AddStep(local, Text(QStringLiteral("1."), true), backup);
    main->addWidget(pLocalFile);

    // A server database: nobody else may work with it, then the backup.
    pServer = new QWidget;
    QGridLayout* server = StepGrid(pServer);
    AddStep(server, Text(QStringLiteral("1."), true),
            Text(QStringLiteral("Stellen Sie sicher, dass kein Benutzer mehr auf die Datenbank zugreift. Verhinden "
                                "Sie Zugriffe ggf. durch technische Maßnahmen, wie z.B. eine Blockade durch eine "
                                "Firewall.")));
    AddStep(server, Text(QStringLiteral("2."), true),
            Text(QStringLiteral("Fertigen Sie eine Datensicherung der Datenbank an.")));
    main->addWidget(pServer);
    main->addSpacing(16);

    // Where the database lies, and the typed confirmation.
    pLastStep = new QWidget;
    QGridLayout* last = StepGrid(pLastStep);
    last->addWidget(Text(QStringLiteral("Die aktuell geöffnete Datenbank befindet sicher unter:")), 0, 1);
    eDB = new QLineEdit;
    eDB->setReadOnly(true);
    // This trailing icon opens the folder that holds the database; FormShow hides it for a server
    // database, which has no local folder.
    eDBFolder = eDB->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    eDBFolder->setToolTip(QStringLiteral("Ordner öffnen"));
    last->addWidget(eDB, 1, 1);
    // Kept as a member so FormShow can renumber it: "3." after the two server steps, "2." after
    // the single local-file step.
    lLastStep = Text(QStringLiteral("3."), true);
    AddStep(last, lLastStep, Text(QStringLiteral("Geben Sie in das folgende Textfeld den Text JA ein.")));
    auto* yesRow = new QWidget;
    auto* yesLayout = new QHBoxLayout(yesRow);
    yesLayout->setContentsMargins(0, 0, 0, 0);
    auto* yesLabel = Text(QStringLiteral("Ich habe alle Anweisung befolgt:"));
    yesLabel->setWordWrap(false);
    yesLayout->addWidget(yesLabel);
    eYes = new QLineEdit;
    eYes->setFixedWidth(47);
    yesLabel->setBuddy(eYes);
    yesLayout->addWidget(eYes);
    yesLayout->addStretch(1);
    // Adding at rowCount() places the confirmation row below the numbered step, in the next free
    // row.
    last->addWidget(yesRow, last->rowCount(), 1);
    last->addWidget(Text(QStringLiteral("Aktualisierung der Datenbank auf die neue Version jetzt starten?"), true),
                    last->rowCount(), 1);
    main->addWidget(pLastStep);
    main->addStretch(1);

    // The buttons under the separator line.
    pBottom = new QWidget;
    pBottom->setFixedHeight(BottomHeight);
    MirkBevel1 = new TMirkBevel(pBottom);
    MirkBevel1->SetShape(TBevelShape::bsTopLine);
    // The bevel is not part of the layout: it is placed by hand across the top 9 pixels, and the
    // button layout's top margin of 9 keeps the buttons below it.
    MirkBevel1->setGeometry(0, 0, ClientWidth, 9);
    auto* buttons = new QHBoxLayout(pBottom);
    buttons->setContentsMargins(Side, 9, Side, 8);
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("Ja"));
    Button2 = new QPushButton(QStringLiteral("Nein"));
    for (QPushButton* button : {Button1, Button2}) {
        button->setFixedSize(75, 25);
        buttons->addWidget(button);
    }
    main->addWidget(pBottom);
    Button2->setDefault(true);  // once it belongs to the dialog, which keeps track of it

    connect(Button1, &QPushButton::clicked, this, &TMirkDbUpdaterConfirmDlg::Button1Click);
    // "Nein" goes through the overridden reject, so it ends with mrCancel.
    connect(Button2, &QPushButton::clicked, this, &TMirkDbUpdaterConfirmDlg::reject);
    connect(Button3, &QPushButton::clicked, this, &TMirkDbUpdaterConfirmDlg::Button3Click);
    connect(eDBFolder, &QAction::triggered, this, &TMirkDbUpdaterConfirmDlg::eDBFolderClick);

    PrepareForm(this);
    setWindowTitle(QApplication::applicationDisplayName());
    resize(ClientWidth, 600);
}

void TMirkDbUpdaterConfirmDlg::showEvent(QShowEvent* event)
{
    // Runs on every show, before the base class, so values the caller sets after construction
    // (DBConnectionInfo, UseServer) are in place before the dialog appears.
    FormShow();
    QDialog::showEvent(event);
}

void TMirkDbUpdaterConfirmDlg::FormShow()
{
    eDB->setText(DBConnectionInfo);
    pServer->setVisible(UseServer);
    pLocalFile->setVisible(!UseServer);
    eDBFolder->setVisible(!UseServer);
    lLastStep->setText(UseServer ? QStringLiteral("3.") : QStringLiteral("2."));

    // The height ends 32 pixels below the last step, above the button strip.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(ClientWidth, 2000);
    layout()->activate();
    // geometry().bottom() is top + height - 1. For example, a bottom of 400 gives 400 + 1 + 32 +
    // 42 = 475 pixels.
    const int height = pLastStep->geometry().bottom() + 1 + 32 + pBottom->height();
    setFixedSize(ClientWidth, height);
    // A second activation lays the widgets out at the final fixed size before the dialog is
    // centred.
    layout()->activate();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centres the dialog on the primary screen's available area, not over its parent.
    move(screen.center() - rect().center());
}

void TMirkDbUpdaterConfirmDlg::Button1Click()
{
    // Any other text leaves the dialog open with an error message, so the update cannot be
    // confirmed without the typed word.
    if (SameText(eYes->text(), QStringLiteral("Ja"))) {
        done(mrYes);
        return;
    }
    MessageDlg(QStringLiteral("Führen Sie bitte alle Schritte aus und bestätigen dies, wie im letzten Schritt "
                              "beschrieben."),
               TMsgDlgType::mtError, mbOK);
}

void TMirkDbUpdaterConfirmDlg::Button3Click()
{
    // With no handler set, the backup button does nothing.
    if (OnBackup)
        OnBackup(this);
}

void TMirkDbUpdaterConfirmDlg::eDBFolderClick()
{
    // Opens the folder part of the displayed database path; the action is only visible for a local
    // database file.
    ExploreFolder(ExtractFilePath(eDB->text()));
}

void TMirkDbUpdaterConfirmDlg::reject()
{
    // "Nein", Escape and the close button all end here with mrCancel, which the caller does not
    // count as a confirmation, because it only accepts mrYes.
    done(mrCancel);
}
