/*
 * Shows the tenant manager's tenants in a sorted list, lets the user pick one, enter a user name
 * and password and log in through the tenant manager; a menu of actions adds, edits, duplicates,
 * deletes, backs up and restores tenants. The editor, the duplicate prompt and the settings dialog
 * each go through a replaceable runner function and fall back to the built-in dialog when no
 * runner is set. Tenant pictures are drawn in code once and shared by every list item. FormShow
 * runs before the window first appears and needs the tenant manager assigned. List items hold raw
 * tenant pointers, so the list is rebuilt through FillTenantList after every change to the tenant
 * list.
 */
#include "tenants/Login.h"

#include "foundation/MirkBevel.h"
#include "foundation/MirkControls.h"
#include "foundation/MirkFiles.h"
#include "foundation/MirkForms.h"
#include "foundation/MirkLog.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkShell.h"
#include "foundation/MirkStrings.h"
#include "platform/Exceptions.h"
#include "platform/IBCConnection.h"
#include "platform/IBCScript.h"
#include "platform/ImageList.h"
#include "platform/MessageBoxes.h"
#include "services/RegMaster.h"
#include "tenants/EditTenant.h"
#include "tenants/TenantDuplicate.h"
#include "tenants/TenantMgr.h"
#include "tenants/TenantMgrSettings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

// A function-local static, made on first use; it stays empty until SetTenantEditorRunner assigns
// one, and ShowTenantEditor opens the built-in editor while it tests false.
TTenantEditorRunner& EditorRunner()
{
    static TTenantEditorRunner runner;
    return runner;
}

// Same pattern as the editor runner; acDuplicateTenantExecute asks through it when it is set.
TTenantDuplicateRunner& DuplicateRunner()
{
    static TTenantDuplicateRunner runner;
    return runner;
}

// Same pattern; acSettingsExecute uses it instead of the built-in settings dialog when it is set.
TTenantMgrSettingsRunner& SettingsRunner()
{
    static TTenantMgrSettingsRunner runner;
    return runner;
}

// Stands for an empty user name when cbUsernameChange compares names, and is filled in as the user
// after an old-version import.
const QString StandardUser = QStringLiteral("Standardbenutzer");

// The colour comes from the name's suffix, so "Flag-Red" and "User-Red" share one red; any other
// name gets the slate default.
QColor NamedColour(const QString& Name)
{
    if (Name.endsWith(QStringLiteral("Blue")))
        return QColor(0x2f, 0x6f, 0xd0);
    if (Name.endsWith(QStringLiteral("Green")))
        return QColor(0x3a, 0x9a, 0x3e);
    if (Name.endsWith(QStringLiteral("Purple")))
        return QColor(0x8a, 0x4c, 0xc0);
    if (Name.endsWith(QStringLiteral("Red")))
        return QColor(0xd0, 0x3a, 0x30);
    if (Name.endsWith(QStringLiteral("Yellow")))
        return QColor(0xe8, 0xb8, 0x20);
    return QColor(0x4a, 0x6a, 0x8a);
}

// Head circle and shoulder curve on the 24 x 24 grid, drawn with whatever pen the caller has set.
void DrawPerson(QPainter& p, const QColor& Colour)
{
    p.setBrush(Colour);
    p.drawEllipse(QRectF(8, 2, 8, 8));
    QPainterPath body;
    body.moveTo(3, 22);
    body.cubicTo(3, 12, 21, 12, 21, 22);
    body.closeSubpath();
    p.drawPath(body);
}

// A simple flat picture for each name of the tenant picture list.
QImage TenantPicture(const QString& Name)
{
    // Transparent 24 x 24 canvas; a name that matches none of the branches below returns as a
    // fully transparent picture. The shape is chosen by prefix first, then by exact name.
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = NamedColour(Name);
    p.setPen(QPen(colour.darker(140), 1));
    if (Name.startsWith(QStringLiteral("Flag-"))) {
        p.drawLine(QPointF(5, 2), QPointF(5, 22));
        p.setBrush(colour);
        p.drawRect(QRectF(6, 3, 14, 9));
    } else if (Name.startsWith(QStringLiteral("Push Pin-"))) {
        p.drawLine(QPointF(12, 13), QPointF(12, 22));
        p.setBrush(colour);
        p.drawEllipse(QRectF(6, 2, 12, 12));
    } else if (Name.startsWith(QStringLiteral("Category-"))) {
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 3, 3);
    } else if (Name.startsWith(QStringLiteral("User-"))) {
        DrawPerson(p, colour);
    } else if (Name == QStringLiteral("Manager") || Name == QStringLiteral("Worker") ||
               Name == QStringLiteral("Lady")) {
        // The three person pictures get their own colours; the pen is set again because the one
        // above was derived from NamedColour's default for these names.
        const QColor c = Name == QStringLiteral("Manager")  ? QColor(0x30, 0x40, 0x60)
                         : Name == QStringLiteral("Worker") ? QColor(0xe0, 0x80, 0x20)
                                                            : QColor(0xc0, 0x40, 0x80);
        p.setPen(QPen(c.darker(140), 1));
        DrawPerson(p, c);
    } else if (Name == QStringLiteral("Company") || Name == QStringLiteral("Factory") ||
               Name == QStringLiteral("Store") || Name == QStringLiteral("Home") ||
               Name == QStringLiteral("Construction")) {
        p.setBrush(QColor(0x9a, 0xb4, 0xd0));
        // Company: the window loop runs y = 6, 10, 14 and x = 8, 13, giving six windows on the
        // building front.
        if (Name == QStringLiteral("Company")) {
            p.drawRect(QRectF(5, 3, 14, 19));
            p.setBrush(Qt::white);
            for (int y = 6; y < 18; y += 4)
                for (int x = 8; x < 16; x += 5)
                    p.drawRect(QRectF(x, y, 2.5, 2.5));
        } else if (Name == QStringLiteral("Factory")) {
            QPainterPath roof;
            roof.moveTo(2, 22);
            roof.lineTo(2, 12);
            roof.lineTo(8, 8);
            roof.lineTo(8, 12);
            roof.lineTo(14, 8);
            roof.lineTo(14, 12);
            roof.lineTo(18, 12);
            roof.lineTo(18, 3);
            roof.lineTo(21, 3);
            roof.lineTo(21, 22);
            roof.closeSubpath();
            p.drawPath(roof);
        } else {
            // Store and Home share the house shape with a red roof; only Construction gets the
            // yellow roof.
            const QColor roofColour =
                Name == QStringLiteral("Construction") ? QColor(0xf0, 0xb0, 0x20) : QColor(0xc0, 0x50, 0x40);
            p.drawRect(QRectF(5, 11, 14, 11));
            p.setBrush(roofColour);
            QPolygonF roof({QPointF(2, 12), QPointF(12, 3), QPointF(22, 12)});
            p.drawPolygon(roof);
        }
    } else if (Name == QStringLiteral("Sale")) {
        p.setBrush(QColor(0xd0, 0x3a, 0x30));
        p.drawEllipse(QRectF(2, 2, 20, 20));
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setPixelSize(12);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, QStringLiteral("%"));
    } else if (Name == QStringLiteral("Shopping Cart")) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x40, 0x60, 0x80), 2));
        p.drawPolyline(
            QPolygonF({QPointF(2, 4), QPointF(6, 4), QPointF(9, 16), QPointF(20, 16), QPointF(21, 8), QPointF(7, 8)}));
        p.setBrush(QColor(0x40, 0x60, 0x80));
        p.drawEllipse(QRectF(8, 18, 3, 3));
        p.drawEllipse(QRectF(17, 18, 3, 3));
    } else if (Name == QStringLiteral("Internet")) {
        p.setBrush(QColor(0x5a, 0x9a, 0xe0));
        p.drawEllipse(QRectF(2, 2, 20, 20));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 1));
        p.drawEllipse(QRectF(7, 2, 10, 20));
        p.drawLine(QPointF(2, 12), QPointF(22, 12));
    }
    // The painter is ended before the image is returned, so no painter still works on it.
    p.end();
    return image;
}

// The menu pictures, 16 x 16: 0 "Plus", 1 "Minus", 2 and 5 "Pencil-Colored", 3 "Copy",
// 4 "Settings", 6 "Folder-Open".
QIcon MenuIcon(int Index)
{
    // An index outside 0..6 falls to the default branch and yields an empty transparent icon.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    switch (Index) {
    case 0:
    case 1:
        p.setPen(Qt::NoPen);
        p.setBrush(Index == 0 ? QColor(0x3a, 0x9a, 0x3e) : QColor(0xd0, 0x3a, 0x30));
        p.drawRect(QRectF(2, 6.5, 12, 3));
        if (Index == 0)
            p.drawRect(QRectF(6.5, 2, 3, 12));
        break;
    case 2:
    case 5: {
        p.setPen(QPen(QColor(0x80, 0x50, 0x10), 1));
        p.setBrush(QColor(0xf0, 0xb0, 0x20));
        QPolygonF pencil({QPointF(3, 13), QPointF(4, 10), QPointF(11, 3), QPointF(13, 5), QPointF(6, 12)});
        p.drawPolygon(pencil);
        p.setBrush(QColor(0xd0, 0x3a, 0x30));
        p.drawPolygon(QPolygonF({QPointF(11, 3), QPointF(12, 2), QPointF(14, 4), QPointF(13, 5)}));
        break;
    }
    case 3:
        p.setPen(QPen(QColor(0x40, 0x60, 0x80), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 2.5, 8, 9));
        p.drawRect(QRectF(5.5, 4.5, 8, 9));
        break;
    case 4:
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), 2.2));
        // Four lines through the centre, rotated by 0, 45, 90 and 135 degrees, give eight spokes;
        // the hub circles drawn next cover their middle.
        for (int i = 0; i < 4; ++i) {
            p.save();
            p.translate(8, 8);
            p.rotate(45.0 * i);
            p.drawLine(QPointF(-6.5, 0), QPointF(6.5, 0));
            p.restore();
        }
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
        p.setBrush(QColor(0x90, 0x90, 0x90));
        p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(6, 6, 4, 4));
        break;
    case 6:
        p.setPen(QPen(QColor(0xa0, 0x70, 0x10), 1));
        p.setBrush(QColor(0xf0, 0xc8, 0x50));
        p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(6, 3.5), QPointF(7.5, 5), QPointF(13.5, 5),
                                 QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
        p.setBrush(QColor(0xf8, 0xdc, 0x80));
        p.drawPolygon(QPolygonF({QPointF(3.5, 7.5), QPointF(15, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
        break;
    default: break;
    }
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

// Runs on leaving its scope: the form is enabled again also after an error. A disabled
// form takes no focus, so a control named for it gets the focus only once it is enabled.
struct TEnableScope {
    QWidget* Form;
    QWidget* FocusAfter = nullptr;
    explicit TEnableScope(QWidget* form) : Form(form) { Form->setEnabled(false); }
    ~TEnableScope()
    {
        Form->setEnabled(true);
        // The focus is set only after enabling, because the disabled form would not take it.
        if (FocusAfter)
            FocusAfter->setFocus();
    }
    TEnableScope(const TEnableScope&) = delete;
    TEnableScope& operator=(const TEnableScope&) = delete;
};

// Returns the pressed button's result; every caller here ignores it.
int ErrorBox(const QString& Text)
{
    return MessageDlg(Text, TMsgDlgType::mtError, mbOK);
}

// The list sorts by name as the other tenant lists do: by the user's locale, ignoring case.
class TTenantItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Compares the texts in the tree's current sort column with CompareText; an item not in a tree
    // compares column 0.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return CompareText(text(column), other.text(column)) < 0;
    }
};

// FillTenantList stores the tenant pointer as void* in column 0 under Qt::UserRole; a null item
// gives null. The pointer is not owned and is only good while the tenant stays in the manager's
// list.
TTenant* TenantOfItem(const QTreeWidgetItem* Item)
{
    return Item ? static_cast<TTenant*>(Item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

}  // namespace

// Replaces the editor runner; a runner that tests false brings back the built-in dialog.
void SetTenantEditorRunner(TTenantEditorRunner Runner)
{
    EditorRunner() = std::move(Runner);
}

void SetTenantDuplicateRunner(TTenantDuplicateRunner Runner)
{
    DuplicateRunner() = std::move(Runner);
}

void SetTenantMgrSettingsRunner(TTenantMgrSettingsRunner Runner)
{
    SettingsRunner() = std::move(Runner);
}

// The position of each name is the image index a tenant stores and that TenantImages resolves, so
// changing the order changes the pictures of existing tenants.
QStringList TenantImageNames()
{
    return {QStringLiteral("Company"),
            QStringLiteral("Factory"),
            QStringLiteral("Store"),
            QStringLiteral("Sale"),
            QStringLiteral("Shopping Cart"),
            QStringLiteral("Home"),
            QStringLiteral("Internet"),
            QStringLiteral("Flag-Blue"),
            QStringLiteral("Flag-Green"),
            QStringLiteral("Flag-Purple"),
            QStringLiteral("Flag-Red"),
            QStringLiteral("Flag-Yellow"),
            QStringLiteral("Push Pin-Blue"),
            QStringLiteral("Push Pin-Green"),
            QStringLiteral("Push Pin-Purple"),
            QStringLiteral("Push Pin-Red"),
            QStringLiteral("Push Pin-Yellow"),
            QStringLiteral("Category-Blue"),
            QStringLiteral("Category-Green"),
            QStringLiteral("Category-Purple"),
            QStringLiteral("Category-Red"),
            QStringLiteral("Category-Yellow"),
            QStringLiteral("User-Blue"),
            QStringLiteral("User-Green"),
            QStringLiteral("User-Purple"),
            QStringLiteral("User-Red"),
            QStringLiteral("User-Yellow"),
            QStringLiteral("Manager"),
            QStringLiteral("Construction"),
            QStringLiteral("Worker"),
            QStringLiteral("Lady")};
}

// Built once on the first call (a function-local static), adding one picture per name in
// TenantImageNames order so indices match.
const TImageList& TenantImages()
{
    static const TImageList images = [] {
        TImageList list(24, 24);
        for (const QString& name : TenantImageNames())
            list.Add(TenantPicture(name));
        return list;
    }();
    return images;
}

// A fixed-size 592 x 507 form laid out with absolute geometry; the window colour is set to the
// base colour for a white background.
TLoginDlg::TLoginDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginDlg"));
    setWindowTitle(QStringLiteral("Login"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);
    QFont f(QStringLiteral("Segoe UI"));
    f.setPointSize(9);
    setFont(f);
    setFixedSize(592, 507);

    // An image of -1 leaves the action without an icon; other values are MenuIcon indices.
    auto makeAction = [this](const QString& caption, void (TLoginDlg::*handler)(), int image = -1) {
        auto* action = new QAction(caption, this);
        if (image >= 0)
            action->setIcon(MenuIcon(image));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    acAddTenant = makeAction(QStringLiteral("Mandant hinzufügen..."), &TLoginDlg::acAddTenantExecute, 0);
    acEditTenant = makeAction(QStringLiteral("Mandant ändern..."), &TLoginDlg::acEditTenantExecute, 5);
    acDeleteTenant = makeAction(QStringLiteral("Mandant löschen..."), &TLoginDlg::acDeleteTenantExecute, 1);
    acLogin = makeAction(QStringLiteral("Einloggen"), &TLoginDlg::acLoginExecute);
    acDuplicateTenant = makeAction(QStringLiteral("Mandant duplizieren"), &TLoginDlg::acDuplicateTenantExecute, 3);
    acBackup = makeAction(QStringLiteral("Datensicherung..."), &TLoginDlg::acBackupExecute);
    acRestore = makeAction(QStringLiteral("Datenrücksicherung..."), &TLoginDlg::acRestoreExecute);
    acCleanup = makeAction(QStringLiteral("Bereinigen..."), &TLoginDlg::acCleanupExecute);
    acOpenDir = makeAction(QStringLiteral("Ordner öffnen"), &TLoginDlg::acOpenDirExecute);
    acSettings = makeAction(QStringLiteral("Start-Einstellungen.."), &TLoginDlg::acSettingsExecute, 4);
    acFernwartung = makeAction(QStringLiteral("Hilfe per Fernwartung..."), &TLoginDlg::acFernwartungExecute);

    // The menu shows its own captions for some actions; the actions keep theirs for
    // messages.
    popTenants = new QMenu(this);
    // Each menu entry is its own QAction that forwards its trigger to the source action; the
    // changed signal mirrors the enabled state, so lvTenantsSelectItem enabling an action also
    // enables its menu entry.
    auto addItem = [this](const QString& caption, QAction* action) {
        QAction* item = popTenants->addAction(action->icon(), caption);
        item->setEnabled(action->isEnabled());
        connect(item, &QAction::triggered, action, &QAction::trigger);
        connect(action, &QAction::changed, item, [item, action] { item->setEnabled(action->isEnabled()); });
        return item;
    };
    addItem(QStringLiteral("Neu..."), acAddTenant);
    addItem(QStringLiteral("Duplizieren"), acDuplicateTenant);
    addItem(QStringLiteral("Löschen..."), acDeleteTenant);
    popTenants->addSeparator();
    addItem(QStringLiteral("Ändern..."), acEditTenant);
    // This action has no icon of its own, so the folder picture is set on the menu entry only.
    addItem(QStringLiteral("Ordner öffnen"), acOpenDir)->setIcon(MenuIcon(6));
    popTenants->addSeparator();
    addItem(QStringLiteral("Datensicherung..."), acBackup);
    addItem(QStringLiteral("Datenrücksicherung..."), acRestore);
    popTenants->addSeparator();
    // Not tied to an action: cbUsernameChange enables it whenever a user name is typed.
    menDelUsername = popTenants->addAction(QStringLiteral("Benutzername löschen..."));
    connect(menDelUsername, &QAction::triggered, this, &TLoginDlg::menDelUsernameClick);
    addItem(QStringLiteral("Bereinigen..."), acCleanup);
    popTenants->addSeparator();
    addItem(QStringLiteral("Hilfe per Fernwartung..."), acFernwartung);
    addItem(QStringLiteral("Start-Einstellungen..."), acSettings);

    lProg = new QLabel(this);
    QFont bold = lProg->font();
    bold.setBold(true);
    bold.setPointSize(11);
    lProg->setFont(bold);
    lProg->setGeometry(40, 16, 512, 24);

    eTenantSearch = new QLineEdit(this);
    eTenantSearch->setPlaceholderText(QStringLiteral("Mandanten suchen"));
    eTenantSearch->setGeometry(40, 50, 257, 23);
    eTenantSearch->setClearButtonEnabled(true);

    lvTenants = new QTreeWidget(this);
    lvTenants->setGeometry(40, 78, 257, 339);
    lvTenants->setColumnCount(1);
    lvTenants->setHeaderLabels({QStringLiteral("Mandanten")});
    lvTenants->header()->setStretchLastSection(true);
    lvTenants->setRootIsDecorated(false);
    lvTenants->setSelectionMode(QAbstractItemView::SingleSelection);
    lvTenants->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvTenants->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvTenants->setIconSize(QSize(24, 24));
    lvTenants->setSortingEnabled(true);
    lvTenants->sortByColumn(0, Qt::AscendingOrder);
    lvTenants->setContextMenuPolicy(Qt::CustomContextMenu);
    // The selection stays visible when the focus is elsewhere.
    QPalette lvPal = lvTenants->palette();
    lvPal.setColor(QPalette::Inactive, QPalette::Highlight, lvPal.color(QPalette::Active, QPalette::Highlight));
    lvPal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   lvPal.color(QPalette::Active, QPalette::HighlightedText));
    lvTenants->setPalette(lvPal);

    btnMenu = new QToolButton(this);
    btnMenu->setText(QStringLiteral("Mandanten-Menü"));
    btnMenu->setPopupMode(QToolButton::MenuButtonPopup);
    btnMenu->setMenu(popTenants);
    btnMenu->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnMenu->setGeometry(320, 78, 160, 27);

    // Shown by cbUsernameChange only while the typed user differs from the tenant's stored user.
    lUserInfo = new QLabel(
        QStringLiteral("Sie melden sich einmalig mit diesem Benutzer an. Möchte Sie sich mit diesem Benutzer "
                       "automatisch anmelden, geben Sie den Benutzernamen/Passwort in den Einstellungen des Mandanten "
                       "an."),
        this);
    lUserInfo->setWordWrap(true);
    lUserInfo->setStyleSheet(QStringLiteral("color: #d00000;"));
    lUserInfo->setGeometry(320, 114, 232, 92);
    lUserInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lUserInfo->hide();

    lUsername = new QLabel(QStringLiteral("Benutzername"), this);
    lUsername->setGeometry(320, 210, 232, 18);
    cbUsername = new QComboBox(this);
    cbUsername->setEditable(true);
    // NoInsert keeps typed names out of the list; acLoginExecute adds them with ComboAddMRUText.
    cbUsername->setInsertPolicy(QComboBox::NoInsert);
    cbUsername->setGeometry(320, 229, 232, 25);
    lUsername->setBuddy(cbUsername);

    lPassword = new QLabel(QStringLiteral("Passwort"), this);
    lPassword->setGeometry(320, 264, 232, 18);
    ePassword = new QLineEdit(this);
    ePassword->setEchoMode(QLineEdit::Password);
    ePassword->setGeometry(320, 283, 232, 25);
    lPassword->setBuddy(ePassword);

    cbAutoLogin = new QCheckBox(QStringLiteral("Eingeloggt bleiben"), this);
    cbAutoLogin->setGeometry(320, 320, 232, 22);

    pBottom = new QWidget(this);
    // A 42-pixel strip at the bottom edge: 507 - 42 = 465.
    pBottom->setGeometry(0, 507 - 42, 592, 42);
    MirkBevel1 = new TMirkBevel(pBottom);
    MirkBevel1->setGeometry(0, 0, 592, 2);
    btnLogin = new QPushButton(QStringLiteral("Einloggen"), pBottom);
    // Login sits left of the close button: 592 - 150 - 14 = 428, the close button at 592 - 83 =
    // 509.
    btnLogin->setGeometry(592 - 2 * 75 - 8 - 6, 9, 75, 25);
    btnLogin->setDefault(true);
    connect(btnLogin, &QPushButton::clicked, acLogin, &QAction::trigger);
    Button2 = new QPushButton(QStringLiteral("Schließen"), pBottom);
    Button2->setGeometry(592 - 75 - 8, 9, 75, 25);
    connect(Button2, &QPushButton::clicked, this, &TLoginDlg::Button2Click);

    // Single-shot; FormShow starts it before the window appears, so the no-tenants handling runs
    // from the event loop once the dialog is shown.
    TimerNoTenants = new QTimer(this);
    TimerNoTenants->setInterval(250);
    TimerNoTenants->setSingleShot(true);
    connect(TimerNoTenants, &QTimer::timeout, this, &TLoginDlg::TimerNoTenantsTimer);

    setTabOrder(eTenantSearch, lvTenants);
    setTabOrder(lvTenants, btnMenu);
    setTabOrder(btnMenu, cbUsername);
    setTabOrder(cbUsername, ePassword);
    setTabOrder(ePassword, cbAutoLogin);
    setTabOrder(cbAutoLogin, btnLogin);
    setTabOrder(btnLogin, Button2);

    // In MenuButtonPopup mode the main part of the button adds a tenant and only the arrow opens
    // the menu.
    connect(btnMenu, &QToolButton::clicked, acAddTenant, &QAction::trigger);
    connect(lvTenants, &QTreeWidget::itemSelectionChanged, this, &TLoginDlg::lvTenantsSelectItem);
    connect(lvTenants, &QTreeWidget::itemDoubleClicked, acLogin, &QAction::trigger);
    connect(lvTenants, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popTenants->popup(lvTenants->viewport()->mapToGlobal(pos)); });
    connect(cbUsername, &QComboBox::editTextChanged, this, &TLoginDlg::cbUsernameChange);
    connect(cbAutoLogin, &QCheckBox::clicked, this, &TLoginDlg::cbAutoLoginClick);
    connect(eTenantSearch, &QLineEdit::textChanged, this, &TLoginDlg::eTenantSearchChange);
    // The filters handle Delete and type-to-search in the list, and focus and Enter in the search
    // field.
    lvTenants->installEventFilter(this);
    eTenantSearch->installEventFilter(this);

    PrepareForm(this);
    eTenantSearch->setVisible(IsDebugMode(true, true));
}

TLoginDlg::~TLoginDlg() = default;

// The list allows a single selection, so the first selected item is the only one.
TTenant* TLoginDlg::SelectedTenant() const
{
    const QList<QTreeWidgetItem*> items = lvTenants->selectedItems();
    return items.isEmpty() ? nullptr : TenantOfItem(items.first());
}

// FShowing makes FormShow run once per showing, before QDialog::setVisible, so the fields are
// filled before the window appears; hiding resets it for the next show.
void TLoginDlg::setVisible(bool visible)
{
    if (visible && !isVisible() && !FShowing) {
        FShowing = true;
        FormShow();
    }
    if (!visible)
        FShowing = false;
    QDialog::setVisible(visible);
}

void TLoginDlg::FormShow()
{
    // Every later step uses FTenantMgr, so a dialog without a manager is stopped here.
    MirkAssert(FTenantMgr != nullptr, QStringLiteral("TLoginDlg.TenantMgr must be assigned."));
    TTenantMgr& mgr = *FTenantMgr;
    cbAutoLogin->setChecked(mgr.AutoLogin());
    const int index = mgr.Tenants().IndexOfName(mgr.LastTenantName());
    TTenant* last = index >= 0 ? mgr.Tenants().Items(index) : nullptr;
    if (mgr.RegDlg())
        lProg->setText(mgr.RegDlg()->AppAndVer());
    // The MRU names are loaded before the list is filled, because selecting a tenant sets the edit
    // text from its user name; only when that leaves it empty is the last user name put in.
    cbUsername->clear();
    cbUsername->addItems(mgr.UsersMRU());
    // Selects the last used tenant; when it no longer exists, last is null and FillTenantList
    // picks the first item.
    FillTenantList(last);
    lvTenantsSelectItem();
    if (cbUsername->currentText().isEmpty()) {
        cbUsername->setEditText(mgr.LastUserName());
        cbUsernameChange();
    }
    FocusControlOnPage(this, lvTenants);
    if (lvTenants->topLevelItemCount() == 0)
        TimerNoTenants->start();
}

// Rebuilds the list from the manager's tenants, leaving out names in which PosText finds no match
// for the search text (0 means no match). The selection goes to SelectTenant when given, else to
// the tenant selected before, else to the first sorted item; a SelectTenant hidden by the search
// also falls to the first item. Signals are blocked during the rebuild so lvTenantsSelectItem runs
// once at the end.
void TLoginDlg::FillTenantList(TTenant* SelectTenant)
{
    TTenant* remembered = SelectedTenant();
    const QString search = eTenantSearch->text();
    QTreeWidgetItem* toSelect = nullptr;
    {
        const QSignalBlocker block(lvTenants);
        lvTenants->setUpdatesEnabled(false);
        lvTenants->clear();
        for (TTenant* tenant : FTenantMgr->Tenants()) {
            if (!search.isEmpty() && PosText(search, tenant->Name()) == 0)
                continue;
            auto* item = new TTenantItem(lvTenants);
            item->setText(0, tenant->Name());
            item->setIcon(0, QIcon(QPixmap::fromImage(TenantImages().Image(tenant->ImageIndex()))));
            item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(tenant)));
            // When SelectTenant is given, the remembered tenant plays no part.
            if (SelectTenant ? tenant == SelectTenant : tenant == remembered)
                toSelect = item;
        }
        if (!toSelect && lvTenants->topLevelItemCount() > 0)
            toSelect = lvTenants->topLevelItem(0);  // sorted: the alphabetically first
        if (toSelect) {
            toSelect->setSelected(true);
            lvTenants->setCurrentItem(toSelect);
        }
        lvTenants->setUpdatesEnabled(true);
    }
    // Scrolling happens after updates are enabled again, outside the signal blocker.
    if (toSelect)
        lvTenants->scrollToItem(toSelect);
    lvTenantsSelectItem();
}

// Brings the actions and the login fields in line with the selection; opening the folder needs a
// local-file tenant with a file name. The user name is set with signals blocked and
// cbUsernameChange is called once after the password is also set.
void TLoginDlg::lvTenantsSelectItem()
{
    TTenant* tenant = SelectedTenant();
    const bool selected = tenant != nullptr;
    acEditTenant->setEnabled(selected);
    acDeleteTenant->setEnabled(selected);
    acDuplicateTenant->setEnabled(selected);
    SetControlEnabled(cbUsername, selected);
    SetControlEnabled(ePassword, selected);
    acOpenDir->setEnabled(selected && !tenant->UseServer() && !tenant->LocalDBFile().isEmpty());
    {
        const QSignalBlocker block(cbUsername);
        cbUsername->setEditText(selected ? tenant->Username() : QString());
    }
    ePassword->setText(selected ? tenant->Password() : QString());
    cbUsernameChange();
}

// The warning shows when the typed name and the tenant's stored name differ by SameText, an empty
// name on either side counting as StandardUser; a stored empty name and typed "Standardbenutzer"
// therefore show no warning.
void TLoginDlg::cbUsernameChange()
{
    const QString typed = cbUsername->currentText();
    menDelUsername->setEnabled(!typed.isEmpty());
    const TTenant* tenant = SelectedTenant();
    lUserInfo->setVisible(tenant && !SameText(IfEmpty(tenant->Username(), StandardUser), IfEmpty(typed, StandardUser)));
}

// Saves the auto-login flag and every combo entry as the user MRU list.
void TLoginDlg::StoreLoginSettings()
{
    FTenantMgr->SetAutoLogin(cbAutoLogin->isChecked());
    QStringList items;
    for (int i = 0; i < cbUsername->count(); ++i)
        items << cbUsername->itemText(i);
    FTenantMgr->SetUsersMRU(items);
}

// The typed name goes into the combo's list with at most 8 entries, and the edit text is set back
// to it with signals blocked so cbUsernameChange does not run.
void TLoginDlg::acLoginExecute()
{
    const QString typed = cbUsername->currentText();
    ComboAddMRUText(cbUsername, typed, 8);
    {
        const QSignalBlocker block(cbUsername);
        cbUsername->setEditText(typed);
    }
    if (FTenantMgr->Tenants().Count() == 0) {
        ErrorBox(QStringLiteral("Es ist kein Mandant vorhanden. Fügen Sie einen über \"%1\" mit \"%2\" oder \"%3\" "
                                "hinzu.")
                     .arg(btnMenu->text(), acAddTenant->text(), acRestore->text()));
        return;
    }
    TTenant* selected = SelectedTenant();
    if (!selected) {
        MessageDlg(QStringLiteral("Login nicht möglich. Bitte wählen Sie zunächst einen Mandanten aus."),
                   TMsgDlgType::mtInformation, mbOK);
        return;
    }
    // From here on the form is disabled; every return below enables it again and focuses
    // FocusAfter when that was set.
    TEnableScope enable(this);
    const QString password = ePassword->text();
    // A server tenant needs a user name; a local one may log in with an empty name.
    if (selected->UseServer() && typed.isEmpty()) {
        ErrorBox(QStringLiteral("Bitte füllen Sie das Feld \"%1\" aus.").arg(lUsername->text()));
        enable.FocusAfter = cbUsername;
        return;
    }
    if (SameText(typed, QStringLiteral("SYSDBA"))) {
        ErrorBox(QStringLiteral("Der unter \"%1\" angegebene Name ist der Standard-Datenbankbenutzername. Dieser ist "
                                "hier als Benutzername unzulässig.")
                     .arg(lUsername->text()));
        enable.FocusAfter = cbUsername;
        return;
    }
    // Only the built-in default is named: the box must not confirm a password of the
    // installation's own administrator account.
    if (SameText(password, DefaultDbAdminPassword())) {
        ErrorBox(
            QStringLiteral("Das unter \"%1\" angegebene Passwort ist kein Benutzer-Passwort.").arg(lPassword->text()));
        enable.FocusAfter = ePassword;
        return;
    }
    // Stored before the attempt, so the MRU and auto-login flag are kept even when the login
    // fails.
    StoreLoginSettings();
    bool ok = false;
    {
        // The login runs on a copy carrying the typed credentials, so the stored tenant keeps its
        // own user and password; the copy ends with this block.
        TTenant copy;
        copy.Assign(selected);
        copy.SetUsername(typed);
        copy.SetPassword(password);
        ok = FTenantMgr->DoLogin(&copy);
    }
    if (ok) {
        // The password is remembered only with auto-login on, for the tenant's own user, and only
        // when it differs from the stored one.
        if (cbAutoLogin->isChecked() && SameText(typed, selected->Username()) && password != selected->Password()) {
            selected->SetPassword(password);
            FTenantMgr->Tenants().SetChanged(true);
        }
        accept();
    }
}

// Acts only when auto-login is switched off on a tenant with a stored password, offering to clear
// that password.
void TLoginDlg::cbAutoLoginClick()
{
    TTenant* tenant = SelectedTenant();
    if (cbAutoLogin->isChecked() || !tenant || tenant->Password().isEmpty())
        return;
    if (MessageDlg(QStringLiteral("Für den ausgewählten Mandanten wird beim Login automatisch das hinterlegte Passwort "
                                  "ins Passwort-Feld eingetragen. So kann sich jeder, der den Mandanten auswählt, "
                                  "einloggen ohne das Passwort zu kennen. \r\n\r\nMöchten Sie dieses Passwort in "
                                  "Zukunft nicht mehr automatisch eintragen lassen?"),
                   TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
        tenant->SetPassword(QString());
        FTenantMgr->Tenants().SetChanged(true);
    }
}

// Closing also stores the MRU and auto-login settings.
void TLoginDlg::Button2Click()
{
    ComboAddMRU(cbUsername, 8);
    StoreLoginSettings();
    reject();
}

// Escape without modifiers runs the close path, so settings are stored as with the close button.
void TLoginDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Button2Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// True when the tenant was updated. A non-empty ServerDisabledMsg disables the server option in
// the built-in editor and is passed to a runner as is.
bool TLoginDlg::ShowTenantEditor(TTenant* Tenant, bool IsNew, const QString& ServerDisabledMsg)
{
    if (const TTenantEditorRunner& runner = EditorRunner())
        return runner(*FTenantMgr, *Tenant, IsNew, ServerDisabledMsg, TenantImages());
    TEditTenantDlg dlg(this);
    dlg.Tenant = Tenant;
    dlg.TenantMgr = FTenantMgr;
    dlg.ImageList = &TenantImages();
    dlg.TenantIsNew = IsNew;
    dlg.EnableUseServer = ServerDisabledMsg.isEmpty();
    dlg.ServerDisabledMsg = ServerDisabledMsg;
    return dlg.exec() == QDialog::Accepted;
}

// The unique_ptr owns the new tenant until the editor is accepted; on cancel it is deleted, on
// accept it is released to the tenant list. New tenants get the first unused picture and port
// 3050.
bool TLoginDlg::NewTenant()
{
    auto tenant = std::make_unique<TTenant>();
    tenant->SetImageIndex(FTenantMgr->Tenants().GetNotUsedImageIndex());
    tenant->SetServerPort(3050);
    if (!ShowTenantEditor(tenant.get(), true, QString()))
        return false;
    TTenant* added = tenant.release();
    FTenantMgr->Tenants().Add(added);
    FillTenantList(added);
    FTenantMgr->Tenants().SetChanged(true);
    return true;
}

void TLoginDlg::acAddTenantExecute()
{
    NewTenant();
}

void TLoginDlg::acEditTenantExecute()
{
    TTenant* tenant = SelectedTenant();
    // The editor changes the tenant in place; the refill shows its new name and picture and keeps
    // it selected.
    if (!tenant || !ShowTenantEditor(tenant, false, QString()))
        return;
    FillTenantList(tenant);
    FTenantMgr->Tenants().SetChanged(true);
}

// The list item is deleted before the tenant is removed, so no item is left holding a pointer to
// the removed tenant; lvTenantsSelectItem then updates the actions for the new selection.
void TLoginDlg::acDeleteTenantExecute()
{
    const QList<QTreeWidgetItem*> items = lvTenants->selectedItems();
    if (items.isEmpty())
        return;
    QTreeWidgetItem* item = items.first();
    if (MessageDlg(QStringLiteral("Manant \"%1\" löschen?").arg(item->text(0)), TMsgDlgType::mtConfirmation, mbYesNo) !=
        mrYes)
        return;
    TTenant* tenant = TenantOfItem(item);
    delete item;
    FTenantMgr->Tenants().Remove(tenant);
    FTenantMgr->Tenants().SetChanged(true);
    lvTenantsSelectItem();
}

// Asks whether data is to be copied as well, then runs the editor on a copy of the source under a
// new name, and with copying also duplicates the folder and database.
void TLoginDlg::acDuplicateTenantExecute()
{
    TTenant* source = SelectedTenant();
    if (!source)
        return;
    bool copyDB = false;
    if (const TTenantDuplicateRunner& ask = DuplicateRunner()) {
        if (!ask(source->UseServer(), copyDB))
            return;
    } else {
        TTenantDuplicateDlg dlg(this);
        dlg.UseServer = source->UseServer();
        if (dlg.exec() != QDialog::Accepted)
            return;
        copyDB = dlg.CopyDB();
    }

    auto tenant = std::make_unique<TTenant>();
    tenant->Assign(source);
    QString candidate = source->Name();
    // The first free name in the order source name, source name + 1, + 2 and so on: with "Firma"
    // and "Firma1" taken, the copy is named "Firma2".
    for (int n = 1; FTenantMgr->HasDuplicateName(tenant.get(), candidate); ++n)
        candidate = source->Name() + QString::number(n);
    tenant->SetName(candidate);
    // With copied data the new tenant must get its own local file: the file name is cleared and
    // the server option switched off, and the reason below disables the server option in the
    // editor.
    if (copyDB) {
        tenant->SetLocalDBFile(QString());
        tenant->SetUseServer(false);
    }
    const QString reason =
        copyDB
            ? QStringLiteral("Sie haben ausgewählt, dass beim Duplizieren des Mandaten auch dessen "
                             "Daten/Einstellugen dupliziert werden sollen. Dies ist bei einer Datenbank, die sich auf "
                             "einem Server befindet, aus Sicherheitsgründen nicht direkt möglich.\r\n\r\nSo klappt es "
                             "alternativ: Kopieren Sie die Datenbankdatei vom Server manuell auf dieses Gerät. "
                             "Richten Sie damit eine neuen Mandaten ein. Duplizieren Sie diesen Mandaten und wählen "
                             "dabei aus, welche Daten/Einstellugen übertragen werden sollen. Es wird eine neue "
                             "Datenbank erstellt. Kopieren Sie diese auf den Server. Erstellen Sie einen weiteren "
                             "Mandaten, der die neue Datenbank auf dem Server nutzt. Löschen Sie die beiden lokalen "
                             "Mandaten und die Datenbankdatei auf diesem Gerät.")
            : QString();
    if (!ShowTenantEditor(tenant.get(), true, reason))
        return;

    if (copyDB) {
        // A target file equal to the source file by SameText is refused, since the copy would be
        // renamed onto the source.
        if (SameText(tenant->LocalDBFile(), source->LocalDBFile())) {
            ErrorBox(QStringLiteral("Der Mandant konnte nicht dupliziert werden. Die Quell- und Zieldatenbankdatei "
                                    "\"%1\" sind gleich. Geben Sie eine abweichende Zieldatei an.")
                         .arg(tenant->LocalDBFile()));
            return;
        }
        bool doIt = true;
        QString script;
        // OnBeforeDuplicate may cancel the duplication or supply the data-transfer script.
        if (FTenantMgr->OnBeforeDuplicate)
            FTenantMgr->OnBeforeDuplicate(FTenantMgr, doIt, script);
        if (!doIt)
            return;
        if (!DuplicateFolder(*source, *tenant, script))
            return;
    }
    TTenant* added = tenant.release();
    FTenantMgr->Tenants().Add(added);
    FillTenantList(added);
    FTenantMgr->Tenants().SetChanged(true);
}

// Copies the source tenant's folder to the new tenant's folder, renames the copied
// database and runs the data-transfer script on it. A folder that this copy created is
// removed again when any step fails, so no half copy stays behind.
bool TLoginDlg::DuplicateFolder(TTenant& Source, TTenant& Target, const QString& Script)
{
    // Both folders come from the database file paths. targetIsNew is taken before copying, so
    // cleanup removes only a folder this call created.
    const QString sourceDir = ExcludeTrailingBackslashKeepRoot(ExtractFilePath(Source.LocalDBFile()));
    const QString targetDir = ExcludeTrailingBackslashKeepRoot(ExtractFilePath(Target.LocalDBFile()));
    const bool targetIsNew = !QFileInfo(targetDir).exists();
    auto removeNewFolder = [&] {
        if (targetIsNew)
            QDir(targetDir).removeRecursively();
    };
    // The copy lands in the target folder itself, not in a sub-folder of the source's name.
    bool copied = false;
    // A new target folder receives a copy of the whole source folder; into an existing one each
    // entry, hidden and system ones included, is copied separately, and the && stops copying after
    // the first failure.
    if (targetIsNew) {
        copied = ShellCopyFiles(sourceDir, targetDir, 0);
    } else {
        copied = true;
        const QFileInfoList entries =
            QDir(sourceDir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries)
            copied = copied && ShellCopyFiles(entry.absoluteFilePath(), targetDir, 0);
    }
    if (!copied) {
        removeNewFolder();
        ErrorBox(QStringLiteral("Fehler beim Kopieren des Mandaten-Ordners."));
        return false;
    }
    // The copied database keeps the source file name and is renamed unless that already is the
    // target: source C:\A\data.fdb and target C:\B\new.fdb give C:\B\data.fdb, renamed to
    // C:\B\new.fdb.
    const QString copiedDb = IncludePath(targetDir, ExtractFileName(Source.LocalDBFile()));
    if (copiedDb != Target.LocalDBFile() && !QFile::rename(copiedDb, Target.LocalDBFile())) {
        removeNewFolder();
        ErrorBox(QStringLiteral("Fehler beim Umbenennen der Datenbank."));
        return false;
    }
    if (Script.isEmpty())
        return true;

    // The script runs as SYSDBA on the new database file, with the UTF8 character set.
    [[maybe_unused]] TBusyCursor busy;
    TIBCConnection db;
    db.SetCharset(QStringLiteral("UTF8"));
    db.SetUsername(QStringLiteral("SYSDBA"));
    db.SetPassword(DbAdminPassword());
    db.SetDatabase(Target.LocalDBFile());
    TIBCScript dbScript;
    dbScript.SetConnection(&db);
    dbScript.SetSQL(Script);
    bool failed = false;
    // The error handler marks the failure, shows its message and stops the script; the catch below
    // shows a message only when the handler has not already shown one.
    dbScript.OnError = [&failed](const Exception& error, const QString&) {
        failed = true;
        ErrorBox(QStringLiteral("Fehler bei der Datenübernahme in den neuen Mandanten:\r\n\r\n") + error.Message());
        return TErrorAction::eaFail;
    };
    try {
        dbScript.Execute();
    } catch (const Exception& e) {
        if (!failed)
            ErrorBox(QStringLiteral("Fehler bei der Datenübernahme in den neuen Mandanten:\r\n\r\n") + e.Message());
        failed = true;
    }
    db.Disconnect();
    if (failed) {
        // A database whose data transfer stopped half-way is not offered as a tenant.
        if (targetIsNew)
            removeNewFolder();
        else
            QFile::remove(Target.LocalDBFile());
        return false;
    }
    return true;
}

void TLoginDlg::acBackupExecute()
{
    FTenantMgr->Backup(false);
}

void TLoginDlg::acRestoreExecute()
{
    // After a restore or import, the list's last tenant is selected.
    if (!FTenantMgr->RestoreOrImport(true))
        return;
    TTenantList& list = FTenantMgr->Tenants();
    FillTenantList(list.Count() > 0 ? list.Items(list.Count() - 1) : nullptr);
    list.SetChanged(true);
}

void TLoginDlg::acCleanupExecute()
{
    if (MessageDlg(QStringLiteral("Doppelte Mandanten und Mandanten ohne existierende Mandantendatei löschen?"),
                   TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
        return;
    // The list is rebuilt only when Cleanup returns true.
    if (FTenantMgr->Cleanup())
        FillTenantList(nullptr);
}

void TLoginDlg::acOpenDirExecute()
{
    if (TTenant* tenant = SelectedTenant())
        ExploreFolder(ExtractFilePath(tenant->LocalDBFile()));
}

void TLoginDlg::acSettingsExecute()
{
    // The values are read from the manager and written back only when the dialog or runner is
    // accepted.
    bool enabled = FTenantMgr->UpdaterEnabled();
    QString srcDir = FTenantMgr->UpdaterSrcDir();
    bool ok = false;
    if (const TTenantMgrSettingsRunner& runner = SettingsRunner()) {
        ok = runner(*FTenantMgr, SelectedTenant(), enabled, srcDir);
    } else {
        TTenantMgrSettingsDlg dlg(this);
        dlg.rbUpdaterEnabled->setChecked(enabled);
        // Called after setChecked so the dialog applies its radio-button handling to the preset
        // value.
        dlg.rbUpdaterEnabledClick();
        dlg.eUpdaterSrcDir->setText(srcDir);
        dlg.TenantMgr = FTenantMgr;
        dlg.Tenant = SelectedTenant();
        ok = dlg.exec() == QDialog::Accepted;
        enabled = dlg.UpdaterEnabled();
        srcDir = dlg.UpdaterSrcDir();
    }
    if (ok) {
        FTenantMgr->SetUpdaterEnabled(enabled);
        FTenantMgr->SetUpdaterSrcDir(srcDir);
    }
}

void TLoginDlg::acFernwartungExecute()
{
    if (FTenantMgr->RegDlg())
        FTenantMgr->RegDlg()->OpenRemoteSupportURL();
}

void TLoginDlg::menDelUsernameClick()
{
    const QString name = cbUsername->currentText();
    if (MessageDlg(QStringLiteral("Benutzername \"%1\" aus der Nachschlagliste des Eingabefeldes löschen?").arg(name),
                   TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
        return;
    // Qt::MatchFixedString matches ignoring case, so the first entry equal to the name in any case
    // is removed.
    const int index = cbUsername->findText(name, Qt::MatchFixedString);
    if (index >= 0)
        cbUsername->removeItem(index);
    cbUsername->setEditText(QString());
}

void TLoginDlg::eTenantSearchChange()
{
    ShowTextHint(eTenantSearch);
    // Every change of the search text rebuilds the list.
    FillTenantList(nullptr);
}

// Enter in the search field: no match beeps, a single match logs in, several matches move the
// focus to the list.
void TLoginDlg::eTenantSearchEnter()
{
    const int count = lvTenants->topLevelItemCount();
    if (count == 0)
        QApplication::beep();
    else if (count == 1)
        acLogin->trigger();
    else
        lvTenants->setFocus();
}

bool TLoginDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lvTenants && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            acDeleteTenant->trigger();
            return true;
        }
        // Letters go to the search field only where it is shown (developer mode); otherwise
        // the list's own type-ahead jumps to a name and no tenant is filtered away unseen.
        if (!eTenantSearch->isHidden() && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z &&
            !(key->modifiers() & ~Qt::ShiftModifier)) {
            eTenantSearch->setFocus();
            eTenantSearch->setText(QString(QChar(key->key())));
            eTenantSearch->setCursorPosition(int(eTenantSearch->text().size()));
            return true;
        }
    } else if (watched == eTenantSearch) {
        if (event->type() == QEvent::FocusIn) {
            ShowTextHint(eTenantSearch);
            // While searching, login is no default button, so Enter reaches the filter and
            // eTenantSearchEnter; leaving the field makes it default again.
            btnLogin->setDefault(false);
            btnLogin->setAutoDefault(false);
        } else if (event->type() == QEvent::FocusOut) {
            btnLogin->setDefault(true);
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                eTenantSearchEnter();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLoginDlg::TimerNoTenantsTimer()
{
    // The list is checked again because tenants may have been added before the timer fired; the
    // form stays disabled while the import or editor runs.
    TimerNoTenants->stop();
    if (lvTenants->topLevelItemCount() > 0)
        return;
    TEnableScope enable(this);
    switch (FTenantMgr->ImportOldVer(true)) {
    // After an import the standard user and auto-login are set and a login is tried at once.
    case ovrDone:
        FillTenantList(nullptr);
        FTenantMgr->Tenants().SetChanged(true);
        cbUsername->setEditText(StandardUser);
        cbUsernameChange();
        cbAutoLogin->setChecked(true);
        acLoginExecute();
        break;
    case ovrNotPossible:
        // No old version to import: a new tenant is offered, and a login tried when it was added.
        if (NewTenant())
            acLoginExecute();
        break;
    case ovrCanceled: break;
    }
}
