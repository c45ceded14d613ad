#include "foundation/MirkForms.h"

#include "platform/CommandLine.h"
#include "platform/Registry.h"
#include "tests/common/FakeDevEnv.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>

namespace {
// The value Debug as a text, as a hand-edited registry may hold it.
void SetDebugText(const QString& value)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Velmora"), true));
    reg.WriteString(QStringLiteral("Debug"), value);
}

class DeveloperMode : public ::testing::Test {
protected:
    void TearDown() override
    {
        DeleteDebugRegistryValue();
        SetCommandLineParams({});
    }
};
}  // namespace

TEST_F(DeveloperMode, RegistryValueAndConditions)
{
    EXPECT_FALSE(IsDebugMode(false, false));  // no value
    SetDebugRegistryValue(1);
    EXPECT_TRUE(IsDebugMode(false, false));
    EXPECT_FALSE(IsDebugMode(true, true));   // no development environment runs
    EXPECT_FALSE(IsDebugMode(false, true));  // the test program lies in no ENTW folder
    SetCommandLineParams({QStringLiteral("/home/dev/Entw/Velmora/Mandanten")});
    EXPECT_TRUE(IsDebugMode(false, true));
    SetCommandLineParams({QStringLiteral("/home/dev/Entwurf/Mandanten")});
    EXPECT_FALSE(IsDebugMode(false, true));

    SetDebugRegistryValue(0);
    EXPECT_FALSE(IsDebugMode(false, false));
    SetDebugText(QStringLiteral("2"));  // a text holding a number
    EXPECT_TRUE(IsDebugMode(false, false));
    SetDebugText(QStringLiteral("0"));
    EXPECT_FALSE(IsDebugMode(false, false));
}

TEST_F(DeveloperMode, FormSizeCheck)
{
    QWidget form;
    form.setObjectName(QStringLiteral("TenantDlg"));
    form.setMinimumSize(1100, 800);
    TScriptedMessageBoxes boxes;

    SetDebugRegistryValue(1);
    PrepareForm(&form);  // no development environment: no check
    EXPECT_TRUE(boxes.Shown.isEmpty());

    TFakeDevEnvProcess devEnv;
    SetCommandLineParams({QStringLiteral("/home/dev/ENTW/Mandanten")});
    ASSERT_TRUE(IsDebugMode(true, true));
    boxes.Answer(mrOk);
    PrepareForm(&form);
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Text,
              QStringLiteral("TenantDlg.Constraints zu groß:\r\nMinWidth 1100 > 1024\r\nMinHeight 800 > 720"));
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtCustom);
    EXPECT_EQ(boxes.Shown[0].Buttons, TMsgDlgButtons(mbOK));

    // Within the limits nothing is said, but a form larger than its screen is fitted to it.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget big;
    big.resize(screen.width() + 300, screen.height() + 200);
    QWidget small;
    small.setMinimumSize(1024, 720);
    PrepareForm(&big);
    PrepareForm(&small);
    EXPECT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(big.size(), screen.size());
}

TEST(MirkForms, PrepareFormFonts)
{
    QApplication::setFont(QFont(QStringLiteral("Message Sans"), 13), "QMessageBoxLabel");
    QWidget form;
    form.setFont(QFont(QStringLiteral("Old Sans"), 9));
    auto* ownSize = new QLabel(&form);  // old family, another size
    ownSize->setFont(QFont(QStringLiteral("Old Sans"), 12));
    auto* ownFamily = new QLabel(&form);  // another family, old size
    ownFamily->setFont(QFont(QStringLiteral("Serif X"), 9));
    auto* parentFont = new QLabel(&form);
    auto* box = new QGroupBox(&form);
    auto* nested = new QLabel(box);
    nested->setFont(QFont(QStringLiteral("old sans"), 9));
    auto* password = new QLineEdit(&form);
    password->setEchoMode(QLineEdit::Password);
    password->setFont(QFont(QStringLiteral("Serif X"), 20));
    auto* button = new QPushButton(&form);
    QPixmap glyph(8, 8);
    glyph.fill(Qt::red);
    button->setIcon(QIcon(glyph));

    PrepareForm(&form);

    const auto describe = [](const QWidget* w) {
        return QStringLiteral("%1 %2").arg(w->font().family()).arg(w->font().pointSize());
    };
    EXPECT_EQ(describe(&form), QStringLiteral("Message Sans 13"));
    EXPECT_EQ(describe(ownSize), QStringLiteral("Message Sans 12"));
    EXPECT_EQ(describe(ownFamily), QStringLiteral("Serif X 13"));
    EXPECT_EQ(describe(parentFont), QStringLiteral("Message Sans 13"));
    EXPECT_FALSE(parentFont->testAttribute(Qt::WA_SetFont));
    EXPECT_EQ(describe(nested), QStringLiteral("Message Sans 13"));
    EXPECT_EQ(password->font().pointSize(), 13);
    EXPECT_FALSE(button->icon().availableSizes(QIcon::Disabled).isEmpty());
}

TEST(MirkForms, GermanLanguageIds)
{
    for (const char* id : {"0407", "0807", "0C07", "0c07", "1007", "1407"})
        EXPECT_TRUE(IsGermanLangID(QString::fromLatin1(id))) << id;
    for (const char* id : {"0409", "0007", "407", ""})
        EXPECT_FALSE(IsGermanLangID(QString::fromLatin1(id))) << id;
}

TEST(MirkForms, ScalingAndFonts)
{
    struct Case {
        int n, num, den, expected;
    };
    const Case cases[] = {
        {10, 144, 96, 15}, {3, 1, 2, 2},        {-3, 1, 2, -2},           {5, 1, 3, 2}, {4, 1, 3, 1}, {7, 96, 96, 7},
        {1, 1, 0, -1},     {INT_MAX, 2, 1, -1}, {INT_MAX, 2, 2, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.expected) << c.n << "*" << c.num << "/" << c.den;

    QWidget control;
    EXPECT_EQ(ScaleByDPI(&control, 10), MulDiv(10, control.logicalDpiX(), 96));
    EXPECT_EQ(ScaleByDPI(&control, 0), 0);

    QFont source(QStringLiteral("Quelle"), 11);
    QFont target(QStringLiteral("Ziel"), 8);
    target.setBold(true);
    CopyFontNameSize(source, target);
    EXPECT_EQ(target.family(), QStringLiteral("Quelle"));
    EXPECT_EQ(target.pointSize(), 11);
    EXPECT_TRUE(target.bold());

    QLabel label;
    QFont italic = label.font();
    italic.setItalic(true);
    label.setFont(italic);
    SetDesignFont(&label, QStringLiteral("Segoe UI"), 15);
    EXPECT_EQ(label.font().family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(label.font().pixelSize(), 15);
    EXPECT_TRUE(label.font().italic());
}

TEST(MirkForms, AppMessageBox)
{
    struct Case {
        int flags;
        TMsgDlgButtons buttons;
        TMsgDlgType kind;
        TModalResult def;
    };
    const Case cases[] = {
        {MB_OK, mbOK, TMsgDlgType::mtCustom, mrOk},
        {MB_OK | MB_ICONERROR, mbOK, TMsgDlgType::mtError, mrOk},
        {MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2, mbOKCancel, TMsgDlgType::mtInformation, mrCancel},
        {MB_ABORTRETRYIGNORE | MB_ICONWARNING | MB_DEFBUTTON3, mbAbortRetryIgnore, TMsgDlgType::mtWarning, mrIgnore},
        {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, mbYesNoCancel, TMsgDlgType::mtConfirmation, mrNo},
        {MB_YESNO | MB_ICONQUESTION, mbYesNo, TMsgDlgType::mtConfirmation, mrYes},
        {MB_RETRYCANCEL | MB_DEFBUTTON4, mbRetry | mbCancel, TMsgDlgType::mtCustom, mrRetry},
    };
    TScriptedMessageBoxes boxes;
    for (const Case& c : cases) {
        boxes.Shown.clear();
        boxes.Answer(mrCancel);
        EXPECT_EQ(AppMessageBox(QStringLiteral("Text"), QStringLiteral("Fehler"), c.flags), IDCANCEL);
        ASSERT_EQ(boxes.Shown.size(), 1);
        const TMessageRequest& shown = boxes.Shown[0];
        EXPECT_EQ(shown.Buttons, c.buttons) << c.flags;
        EXPECT_EQ(shown.Kind, c.kind) << c.flags;
        EXPECT_EQ(shown.DefaultResult, c.def) << c.flags;
        EXPECT_EQ(shown.Caption, QStringLiteral("Fehler"));
        EXPECT_EQ(shown.Text, QStringLiteral("Text"));
    }
    boxes.Answer(mrNo);
    EXPECT_EQ(AppMessageBox(QStringLiteral("?"), QString(), MB_YESNO), IDNO);
}

TEST(MirkForms, WindowsVersion)
{
    struct Case {
        const char* name;
        int number;
    };
    const Case cases[] = {
        {"Windows Vista", 6},
        {"Windows 8.1", 8},
        {"Windows XP", 0},
        {"Windows 10", 10},
        {"Windows Server 2016", 2016},
        {"Windows 7 Service Pack 1", 7},
        {"windows VISTA 2", 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowsVersionNumberOf(QString::fromLatin1(c.name)), c.number) << c.name;

    QString name;
    int number = -1;
    GetWindowsVersion(name, number);
    EXPECT_EQ(name, QStringLiteral("Linux"));
    EXPECT_EQ(number, 0);
    EXPECT_EQ(GetWindowsVersionName(), QStringLiteral("Linux"));
    EXPECT_EQ(GetWindowsVersionNumber(), 0);
    EXPECT_FALSE(IsWindowsVersionAtMost({7, 10, 2016}));

    EXPECT_TRUE(IsWindowsVersionAtMost({7}, 7));
    EXPECT_TRUE(IsWindowsVersionAtMost({7}, 6));
    EXPECT_FALSE(IsWindowsVersionAtMost({7}, 10));
    EXPECT_FALSE(IsWindowsVersionAtMost({7, 2008}, 2016));
    EXPECT_TRUE(IsWindowsVersionAtMost({7, 2016}, 2008));
    EXPECT_FALSE(IsWindowsVersionAtMost({2016}, 10));  // a server number says nothing of desktops
    EXPECT_FALSE(IsWindowsVersionAtMost({7}, 0));
}

namespace {
class TItem : public TObject {
public:
    virtual QString Kind() const { return QStringLiteral("Item"); }
};
class TSpecialItem : public TItem {
public:
    QString Kind() const override { return QStringLiteral("Special"); }
};
}  // namespace

TEST(MirkForms, CreateObjectByRtti)
{
    RegisterRttiClass<TItem>(QStringLiteral("TItem"));
    RegisterRttiClass<TSpecialItem>(QStringLiteral("TSpecialItem"));
    RegisterRttiClass(QStringLiteral("TAbstract"), nullptr);

    const std::unique_ptr<TObject> special = CreateObjectByRtti(QStringLiteral("tspecialitem"));
    const auto* item = dynamic_cast<const TItem*>(special.get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Kind(), QStringLiteral("Special"));  // the most derived constructor ran
    EXPECT_EQ(dynamic_cast<const TItem&>(*CreateObjectByRtti(QStringLiteral("TItem"))).Kind(), QStringLiteral("Item"));

    for (const char* name : {"TAbstract", "TUnbekannt"}) {
        try {
            CreateObjectByRtti(QString::fromLatin1(name));
            ADD_FAILURE() << name;
        } catch (const Exception& e) {
            EXPECT_EQ(
                e.Message(),
                QStringLiteral("Die Klasse \"%1\" hat keinen Konstruktor \"Create\".").arg(QString::fromLatin1(name)));
        }
    }
}
