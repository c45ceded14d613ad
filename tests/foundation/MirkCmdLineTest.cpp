#include "foundation/MirkCmdLine.h"

#include "platform/CommandLine.h"

#include <gtest/gtest.h>

namespace {
QStringList Line(std::initializer_list<const char*> args)
{
    QStringList params{QStringLiteral("/opt/velmora/Mandanten")};
    for (const char* arg : args)
        params.append(QString::fromUtf8(arg));
    return params;
}
}  // namespace

TEST(MirkCmdLine, Values)
{
    struct Case { QStringList params; const char* expected; };
    const Case cases[] = {
        {Line({"-Mandant=Firma"}), "Firma"},
        {Line({"/mandant=Firma"}), "Firma"},
        {Line({"Mandant=Firma"}), "Firma"},
        {Line({"-Mandant=Firma A"}), "Firma A"},     // the shell already removed the quotes
        {Line({"-Mandant=\"Firma A\""}), "Firma A"},
        {Line({"-Mandant='Firma'"}), "Firma"},
        {Line({"-Mandant='Firma"}), "'Firma"},       // no closing quote
        {Line({"-Mandant='Firma\""}), "'Firma\""},   // two different quotes
        {Line({"-Mandant="}), ""},                   // present, so not the default
        {Line({"-Mandant=A", "-Mandant=B"}), "A"},
        {Line({"-x", "/MANDANT=Zwei=Drei"}), "Zwei=Drei"},
        {Line({"--Mandant=Firma"}), "<default>"},
        {Line({"-Mandanten=Firma"}), "<default>"},
        {Line({"-Mandant"}), "<default>"},
        {QStringList{QStringLiteral("-Mandant=Programm")}, "<default>"},  // parameter 0 is the program
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCmdSwitchValue(QStringLiteral("Mandant"), QStringLiteral("<default>"), c.params),
                  QString::fromUtf8(c.expected))
            << c.params.join(u' ').toStdString();

    EXPECT_EQ(GetCmdSwitchValue(QStringLiteral("TenantCopyFile"), QString(), Line({"-TenantCopyFile=/a=b.fdb"})),
              QStringLiteral("/a=b.fdb"));
    EXPECT_FALSE(HasCmdValue(QStringLiteral("Mandant"), Line({"-Mandant"})));
    EXPECT_TRUE(HasCmdValue(QStringLiteral("Mandant"), Line({"-x", "-mandant="})));
}

TEST(MirkCmdLine, Switches)
{
    const QString debug = QStringLiteral("debug");
    EXPECT_TRUE(HasCmdSwitch(debug, Line({"-Debug"})));
    EXPECT_TRUE(HasCmdSwitch(debug, Line({"x", "/DEBUG"})));
    EXPECT_TRUE(HasCmdSwitch(debug, Line({"debug"})));
    EXPECT_FALSE(HasCmdSwitch(debug, Line({"--debug"})));
    EXPECT_FALSE(HasCmdSwitch(debug, Line({"-debug=1"})));
    EXPECT_FALSE(HasCmdSwitch(debug, QStringList{QStringLiteral("debug")}));
}

TEST(MirkCmdLine, TheProgramsOwnLineByDefault)
{
    SetCommandLineParams(Line({"-Mandant=Test", "/debug"}));
    EXPECT_TRUE(HasCmdSwitch(QStringLiteral("Debug")));
    EXPECT_TRUE(HasCmdValue(QStringLiteral("Mandant")));
    EXPECT_EQ(GetCmdSwitchValue(QStringLiteral("Mandant"), QString()), QStringLiteral("Test"));
    EXPECT_EQ(ParamCount(), 2);
    EXPECT_EQ(ParamStr(0), QStringLiteral("/opt/velmora/Mandanten"));
    SetCommandLineParams({});
    EXPECT_FALSE(HasCmdSwitch(QStringLiteral("Debug")));
    EXPECT_TRUE(ParamStr(0).endsWith(QStringLiteral("foundation_MirkCmdLineTest")));
}
