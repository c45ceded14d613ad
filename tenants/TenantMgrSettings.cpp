/*
 * Builds a fixed-size settings dialog where the user chooses where updates are looked for at
 * program start, and from which a few folders and the database update log can be opened. The
 * caller sets TenantMgr and Tenant before showing it. setVisible then runs FormShow, which labels
 * and enables the current-tenant button. The updater controls follow the radio buttons and the
 * folder text through the two change handlers. OK checks the chosen option against the program
 * folder and the manager before accepting, and the caller reads the answers back through
 * UpdaterEnabled and UpdaterSrcDir.
 */
#include "tenants/TenantMgrSettings.h"

#include "foundation/MirkColors.h"
#include "foundation/MirkControls.h"
#include "foundation/MirkFiles.h"
#include "foundation/MirkForms.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkShell.h"
#include "platform/Format.h"
#include "platform/MessageBoxes.h"
#include "services/RegMaster.h"
#include "tenants/DlgButtonPanel.h"
#include "tenants/Tenant.h"
#include "tenants/TenantMgr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TTenantMgrSettingsDlg::TTenantMgrSettingsDlg(QWidget* parent) : QDialog(parent)
{
    // CustomizeWindowHint with only the title and close hints leaves out the minimize and maximize
    // buttons. Together with setFixedSize below, the dialog cannot be resized, so the layout must
    // fit 658 by 395.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Einstellungen"));
    SetWidgetColor(this, clWhite);
    SetDesignFont(this, QStringLiteral("Segoe UI"), 12);
    PrepareForm(this);
    setFixedSize(658, 395);

    // The outer layout has no margins so the button panel spans the whole width; the inner content
    // layout carries the margins instead.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* content = new QVBoxLayout;
    content->setContentsMargins(24, 24, 24, 16);
    content->setSpacing(6);

    lUpdates = new QLabel(QStringLiteral("Beim Programmstart Updates suchen"), this);
    {
        QFont font = lUpdates->font();
        font.setBold(true);
        lUpdates->setFont(font);
    }
    RadioButton1 = new QRadioButton(QStringLiteral("Beim Hersteller"), this);
    RadioButton1->setChecked(true);
    rbUpdaterEnabled = new QRadioButton(QStringLiteral("Auf meinem File-Server im Update-Quellordner:"), this);
    eUpdaterSrcDir = new QLineEdit(this);
    btnUpdaterSrcDir = new QPushButton(QStringLiteral("..."), this);
    btnUpdaterSrcDir->setFixedWidth(30);
    btnOpenUpdaterSrcDir = new QPushButton(QStringLiteral("Öffnen"), this);
    lUpdaterSrcDirHint = new QLabel(
        QStringLiteral("In diesem Ordner muss die aktuelle Version von Ihrem Administrator bereitgestellt werden."),
        this);
    lUpdaterSrcDirHint->setWordWrap(true);
    {
        // Grey while enabled, the disabled look of the style otherwise.
        QPalette palette = lUpdaterSrcDirHint->palette();
        palette.setColor(QPalette::Active, QPalette::WindowText, QColor(0x6D, 0x6D, 0x6D));
        palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(0x6D, 0x6D, 0x6D));
        lUpdaterSrcDirHint->setPalette(palette);
    }
    content->addWidget(lUpdates);
    content->addWidget(RadioButton1);
    content->addWidget(rbUpdaterEnabled);
    auto* folderRow = new QHBoxLayout;
    // Indents the folder row by 20 so it sits under its radio button; the hint label gets the same
    // indent below.
    folderRow->setContentsMargins(20, 0, 0, 0);
    folderRow->setSpacing(6);
    folderRow->addWidget(eUpdaterSrcDir, 1);
    folderRow->addWidget(btnUpdaterSrcDir);
    folderRow->addWidget(btnOpenUpdaterSrcDir);
    content->addLayout(folderRow);
    lUpdaterSrcDirHint->setContentsMargins(20, 0, 0, 0);
    content->addWidget(lUpdaterSrcDirHint);
    content->addSpacing(24);

    Label1 = new QLabel(QStringLiteral("Einstellungs-Ordner öffnen für"), this);
    {
        QFont font = Label1->font();
        font.setBold(true);
        Label1->setFont(font);
    }
    content->addWidget(Label1);
    btnOpenSettingsDirActTenant = new QPushButton(this);
    btnOpenSettingsDirAll = new QPushButton(QStringLiteral("Alle Mandaten"), this);
    Button3 = new QPushButton(QStringLiteral("AppData"), this);
    Button2 = new QPushButton(QStringLiteral("Datenbank-Update-Log"), this);
    // With autoDefault off, Enter does not go to whichever of these buttons has focus but to OK,
    // the default button.
    for (QPushButton* button : {btnOpenSettingsDirActTenant, btnOpenSettingsDirAll, Button3, Button2}) {
        button->setAutoDefault(false);
        button->setMinimumSize(120, 25);
    }
    auto* dirRow = new QHBoxLayout;
    dirRow->setSpacing(6);
    dirRow->addWidget(btnOpenSettingsDirActTenant);
    dirRow->addWidget(btnOpenSettingsDirAll);
    dirRow->addWidget(Button3);
    dirRow->addStretch(1);
    content->addLayout(dirRow);
    content->addSpacing(12);
    auto* logRow = new QHBoxLayout;
    logRow->addWidget(Button2);
    logRow->addStretch(1);
    content->addLayout(logRow);
    content->addStretch(1);
    layout->addLayout(content, 1);

    pBottom = new TDlgButtonPanel(this);
    btnOK = pBottom->AddButton(QStringLiteral("OK"), 75);
    Button1 = pBottom->AddButton(QStringLiteral("Abbrechen"), 75);
    btnOK->setDefault(true);
    layout->addWidget(pBottom);

    // Each switch of the option fires toggled on both buttons, so rbUpdaterEnabledClick runs
    // twice; it only reads the current state, so the second run changes nothing.
    connect(RadioButton1, &QRadioButton::toggled, this, [this] { rbUpdaterEnabledClick(); });
    connect(rbUpdaterEnabled, &QRadioButton::toggled, this, [this] { rbUpdaterEnabledClick(); });
    connect(eUpdaterSrcDir, &QLineEdit::textChanged, this, [this] { eUpdaterSrcDirChange(); });
    connect(btnUpdaterSrcDir, &QPushButton::clicked, this,
            [this] { BrowseFolderInto(eUpdaterSrcDir, QStringLiteral("Update-Quellordner")); });
    connect(btnOpenUpdaterSrcDir, &QPushButton::clicked, this, [this] { ExploreFolder(eUpdaterSrcDir->text()); });
    connect(btnOpenSettingsDirActTenant, &QPushButton::clicked, this, [this] { btnOpenSettingsDirClick(false); });
    connect(btnOpenSettingsDirAll, &QPushButton::clicked, this, [this] { btnOpenSettingsDirClick(true); });
    connect(Button3, &QPushButton::clicked, this, [this] {
        if (TenantMgr && TenantMgr->RegDlg())
            ExploreFolder(TenantMgr->RegDlg()->GetPrivateAppDataDir(QString()));
    });
    connect(Button2, &QPushButton::clicked, this, [this] {
        if (TenantMgr)
            ShellOpenFile(TenantMgr->GetDBUpdateLogFileName());
    });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    // Brings the enabled states in line with the defaults set above; the caller runs
    // rbUpdaterEnabledClick again after it sets the radio buttons.
    rbUpdaterEnabledClick();
    eUpdaterSrcDirChange();
}

bool TTenantMgrSettingsDlg::UpdaterEnabled() const
{
    return rbUpdaterEnabled->isChecked();
}

QString TTenantMgrSettingsDlg::UpdaterSrcDir() const
{
    return eUpdaterSrcDir->text();
}

void TTenantMgrSettingsDlg::setVisible(bool visible)
{
    // FormShow runs only on the step from hidden to visible, and before QDialog shows the window,
    // so a Tenant set after construction is already in the button text.
    if (visible && !isVisible())
        FormShow();
    QDialog::setVisible(visible);
}

void TTenantMgrSettingsDlg::FormShow()
{
    if (Tenant) {
        btnOpenSettingsDirActTenant->setEnabled(true);
        // For a tenant named Nord the button reads Mandant "Nord".
        btnOpenSettingsDirActTenant->setText(Format(QStringLiteral("Mandant \"%s\""), {Tenant->Name()}));
    } else {
        btnOpenSettingsDirActTenant->setEnabled(false);
        btnOpenSettingsDirActTenant->setText(QStringLiteral("(kein Mandant ausgewählt)"));
    }
    eUpdaterSrcDirChange();
}

void TTenantMgrSettingsDlg::rbUpdaterEnabledClick()
{
    const bool enabled = rbUpdaterEnabled->isChecked();
    // The open button is left out here because it depends only on the text, so a filled-in folder
    // can still be opened while the maker option is chosen.
    SetControlEnabled(eUpdaterSrcDir, enabled);
    btnUpdaterSrcDir->setEnabled(enabled);
    lUpdaterSrcDirHint->setEnabled(enabled);
}

void TTenantMgrSettingsDlg::eUpdaterSrcDirChange()
{
    // Any non-empty text enables it, including text of only spaces or a folder that does not
    // exist.
    btnOpenUpdaterSrcDir->setEnabled(!eUpdaterSrcDir->text().isEmpty());
}

void TTenantMgrSettingsDlg::btnOpenSettingsDirClick(bool ForAllTenants)
{
    // Returns silently without a manager, and for the current-tenant button also without a tenant,
    // when that button is disabled anyway.
    if (!TenantMgr || (!ForAllTenants && !Tenant))
        return;
    TSettingsDirType dirType = sdDBDir;
    // For all tenants no tenant is passed; the folder opened is the folder part of the ini path
    // that GetLocalIni returns.
    const QString ini = TenantMgr->GetLocalIni(ForAllTenants ? nullptr : Tenant, ForAllTenants, dirType);
    ExploreFolder(ExtractFilePath(ini));
}

void TTenantMgrSettingsDlg::btnOKClick()
{
    if (!rbUpdaterEnabled->isChecked()) {
        accept();
        return;
    }
    // The file updater replaces files in the program folder.
    const QString progDir = ExeDir();
    QString message;
    if (!CheckFolderWritable(progDir, message)) {
        // The option is named by the current texts of the label and the radio button, so the
        // message follows any change to them.
        MessageDlg(Format(QStringLiteral("Wenn die Option \"%s | %s\" gewählt ist, müssen auf den Installationsordner "
                                         "dieses Programms Schreibrechte bestehen. Für den Ordner \"%s\" besitzen Sie "
                                         "jedoch keine Schreibrechte. Richten Sie diese Schreibrechte ein."),
                          {lUpdates->text(), rbUpdaterEnabled->text(), progDir}),
                   TMsgDlgType::mtError, mbOK);
        // Returns without accepting, so the dialog stays open for the user to change the option.
        return;
    }
    // Closes only when a manager is set and UpdaterSrcDirIsOK returns true for the folder text;
    // otherwise the dialog stays open.
    if (TenantMgr && TenantMgr->UpdaterSrcDirIsOK(eUpdaterSrcDir->text(), QString()))
        accept();
}
