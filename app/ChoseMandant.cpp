/*
 * Shows the tenants of the given tenant manager that have no server, one row each with its name
 * and local database file, and preselects the row whose file matches the file name set before
 * showing. The list is filled only on the first show, so SetDatabaseFile must be called before
 * exec. OK or a double click copies the selected row's file into DatabaseFile and accepts. Without
 * a selected row, an error box comes and the dialog stays open. Cancel leaves the file as it was
 * set.
 */
#include "app/ChoseMandant.h"

#include "foundation/MirkForms.h"
#include "foundation/MirkStrings.h"
#include "platform/MessageBoxes.h"
#include "tenants/TenantMgr.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TChoseMandantDlg::TChoseMandantDlg(TTenantMgr& TenantMgr, QWidget* parent) : QDialog(parent), FTenantMgr(TenantMgr)
{
    setObjectName(QStringLiteral("ChoseMandantDlg"));
    setWindowTitle(QStringLiteral("Mandanten auswählen"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);

    lvTentants = new QTreeWidget(this);
    lvTentants->setObjectName(QStringLiteral("lvTentants"));
    lvTentants->setFrameShape(QFrame::NoFrame);
    lvTentants->setRootIsDecorated(false);
    lvTentants->setHeaderLabels({QStringLiteral("Mandant"), QStringLiteral("Datenbankdatei")});
    lvTentants->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvTentants->setSelectionMode(QAbstractItemView::SingleSelection);
    lvTentants->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvTentants->setSortingEnabled(false);
    lvTentants->header()->setSectionsClickable(false);

    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(42);
    btnOK = new QPushButton(QStringLiteral("OK"), Panel1);
    btnOK->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Abbrechen"), Panel1);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(8, 8, 8, 8);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(Button2);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(lvTentants, 1);
    root->addWidget(Panel1);

    connect(btnOK, &QPushButton::clicked, this, &TChoseMandantDlg::btnOKClick);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(lvTentants, &QTreeWidget::itemDoubleClicked, this, &TChoseMandantDlg::btnOKClick);

    PrepareForm(this);
    resize(696, 441);
}

void TChoseMandantDlg::showEvent(QShowEvent* event)
{
    // FShown keeps the list from filling twice, since a second show would add every tenant again.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
    QDialog::showEvent(event);
}

void TChoseMandantDlg::FormShow()
{
    QTreeWidgetItem* selected = nullptr;
    for (const TTenant* tenant : FTenantMgr.Tenants()) {
        if (tenant->UseServer())
            continue;
        auto* item = new QTreeWidgetItem(lvTentants, {tenant->Name(), tenant->LocalDBFile()});
        // When several tenants share the file, the last matching row wins, because each match
        // overwrites selected.
        if (SameText(tenant->LocalDBFile(), FDatabaseFile))
            selected = item;
    }
    // The columns are sized only after all rows exist, so the widest name and path fit.
    for (int column = 0; column < lvTentants->columnCount(); ++column)
        lvTentants->resizeColumnToContents(column);
    if (selected) {
        lvTentants->setCurrentItem(selected);
        lvTentants->scrollToItem(selected);
    }
}

void TChoseMandantDlg::btnOKClick()
{
    QTreeWidgetItem* item = lvTentants->currentItem();
    // A current item can exist without being selected, so both are checked before the file is
    // taken.
    if (!item || !item->isSelected()) {
        MessageDlg(QStringLiteral("Bitte wählen Sie einen Mandanten aus oder schließen das Fenster."),
                   TMsgDlgType::mtError, mbOK);
        return;
    }
    // Column 1 holds LocalDBFile, as the row was built in FormShow.
    FDatabaseFile = item->text(1);
    accept();
}
