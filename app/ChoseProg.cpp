/*
 * Fills a list with the ProgName of each "*.ini" file found by a search in the program's folder,
 * and attaches the file's ProgID to the item as a heap TString. Weiter or a double click copies
 * the selected item's ProgID into ProgID and accepts. Without a selection, an error box comes and
 * the dialog stays. The destructor frees the attached strings. A file lacking ProgID gives a row
 * whose choice leaves ProgID empty, and TMainDlg treats that as no product chosen.
 */
#include "app/ChoseProg.h"

#include "foundation/FindFile.h"
#include "foundation/MirkControls.h"
#include "foundation/MirkForms.h"
#include "foundation/MirkIni.h"
#include "foundation/MirkList.h"
#include "foundation/MirkPaths.h"
#include "platform/MessageBoxes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TChoseProgDlg::TChoseProgDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ChoseProgDlg"));
    setWindowTitle(QStringLiteral("Velmora Sorvik"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The window takes the Base colour, so the dialog's background matches the list.
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);

    Label1 = new QLabel(QStringLiteral("Bitte wählen Sie ein Programm aus"), this);
    lbProgID = new QListWidget(this);
    lbProgID->setObjectName(QStringLiteral("lbProgID"));
    lbProgID->setSortingEnabled(false);

    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(42);
    btnNext = new QPushButton(QStringLiteral("Weiter"), Panel1);
    btnNext->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Beenden"), Panel1);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(8, 8, 8, 8);
    buttons->addStretch();
    buttons->addWidget(btnNext);
    buttons->addWidget(Button2);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(24, 24, 24, 8);
    content->setSpacing(14);
    content->addWidget(Label1);
    content->addWidget(lbProgID, 1);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addLayout(content, 1);
    root->addWidget(Panel1);
    setFixedSize(281, 259);

    connect(btnNext, &QPushButton::clicked, this, &TChoseProgDlg::btnNextClick);
    // "Beenden", Escape and the close box leave ProgID empty, which ends the program.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbProgID, &QListWidget::itemDoubleClicked, this, &TChoseProgDlg::btnNextClick);

    PrepareForm(this);
    // The size is set again after PrepareForm, so the dialog keeps 281 x 259 whatever PrepareForm
    // changes.
    setFixedSize(281, 259);

    TFindFile findFile;
    findFile.FileMask = QStringLiteral("*.ini");
    findFile.FolderDepth = 0;
    findFile.FillFiles = false;
    findFile.SetLocation(ExcludeTrailingBackslashKeepRoot(ExeDir()));
    // Called once per found file; rows appear in the order found, since sorting is off.
    findFile.OnFound = [this](QObject*, const QString& Folder, TSearchRec& FileInfo, qint64) {
        TMirkIni ini(IncludePath(Folder, FileInfo.Name));
        const QString progName = ini.ReadString(QStringLiteral("Settings"), QStringLiteral("ProgName"), QString());
        const QString progID = ini.ReadString(QStringLiteral("Settings"), QStringLiteral("ProgID"), QString());
        auto* item = new QListWidgetItem(progName, lbProgID);
        // The TString is owned by the dialog and freed only in the destructor, not by the item.
        item->setData(ItemObjectRole, QVariant::fromValue<TObject*>(new TString(progID)));
    };
    findFile.Execute();
}

TChoseProgDlg::~TChoseProgDlg()
{
    // Deletes the TString objects attached in the constructor, which the list items do not free.
    FreeStringsObjects(lbProgID);
}

void TChoseProgDlg::btnNextClick()
{
    QListWidgetItem* item = lbProgID->currentItem();
    if (!item || !item->isSelected()) {
        MessageDlg(QStringLiteral("Bitte wählen Sie ein Programm aus oder schließen das Fenster."),
                   TMsgDlgType::mtError, mbOK);
        return;
    }
    // An item without a TString gives an empty ProgID rather than a crash.
    const auto* progID = dynamic_cast<const TString*>(item->data(ItemObjectRole).value<TObject*>());
    FProgID = progID ? progID->Value() : QString();
    accept();
}
