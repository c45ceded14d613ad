/*
 * Tests the command-line lookups GetCmdSwitchValue, HasCmdValue, HasCmdSwitch, ParamCount and
 * ParamStr against parameter lists installed with SetCommandLineParams. Entry 0 is the program and
 * is never matched as a switch. The fixture's TearDown installs an empty list, which makes the
 * functions use the program's real command line again, so no test leaks its list into the next
 * one.
 */
#include "foundation/MirkCmdLine.h"

#include "platform/CommandLine.h"

#include <gtest/gtest.h>

namespace {
// Puts a fixed program path in entry 0 ahead of the given arguments, matching the layout that the
// lookups expect.
QStringList Line(std::initializer_list<const char*> args)
{
    QStringList params{QStringLiteral("/opt/velmora/Mandanten")};
    for (const char* arg : args)
        params.append(QString::fromUtf8(arg));
    return params;
}

// Each test gives the program a command line of its own and leaves the real one behind.
class MirkCmdLine : public ::testing::Test {
protected:
    void TearDown() override { SetCommandLineParams({}); }
};
}  // namespace

TEST_F(MirkCmdLine, Values)
{
    struct Case {
        QStringList params;
        const char* expected;
    };
    // The cases show the rules: the prefix may be "-", "/" or nothing, but a double dash is not
    // accepted. The name is matched without regard to case and must end at the first "=", after
    // which the rest is the value. A pair of equal surrounding quotes is removed, the first
    // occurrence wins, and an empty value is returned instead of the default.
    const Case cases[] = {
        {Line({"-Mandant=Firma"}), "Firma"},
        {Line({"/mandant=Firma"}), "Firma"},
        {Line({"Mandant=Firma"}), "Firma"},
        {Line({"-Mandant=Firma A"}), "Firma A"},  // the shell already removed the quotes
        {Line({"-Mandant=\"Firma A\""}), "Firma A"},
        {Line({"-Mandant='Firma'"}), "Firma"},
        {Line({"-Mandant='Firma"}), "'Firma"},      // no closing quote
        {Line({"-Mandant='Firma\""}), "'Firma\""},  // two different quotes
        {Line({"-Mandant="}), ""},                  // present, so not the default
        {Line({"-Mandant=A", "-Mandant=B"}), "A"},
        {Line({"-x", "/MANDANT=Zwei=Drei"}), "Zwei=Drei"},
        {Line({"--Mandant=Firma"}), "<default>"},
        {Line({"-Mandanten=Firma"}), "<default>"},
        {Line({"-Mandant"}), "<default>"},
        {QStringList{QStringLiteral("-Mandant=Programm")}, "<default>"},  // parameter 0 is the program
    };
    for (const Case& c : cases) {
        SetCommandLineParams(c.params);
        EXPECT_EQ(GetCmdSwitchValue(QStringLiteral("Mandant"), QStringLiteral("<default>")),
                  QString::fromUtf8(c.expected))
            << c.params.join(u' ').toStdString();
    }

    // The value keeps everything after the first "=", including further "=" and "/" characters.
    SetCommandLineParams(Line({"-TenantCopyFile=/a=b.fdb"}));
    EXPECT_EQ(GetCmdSwitchValue(QStringLiteral("TenantCopyFile"), QString()), QStringLiteral("/a=b.fdb"));
    SetCommandLineParams(Line({"-Mandant"}));
    // A switch without "=" carries no value, while "-mandant=" does, even though its value is
    // empty.
    EXPECT_FALSE(HasCmdValue(QStringLiteral("Mandant")));
    SetCommandLineParams(Line({"-x", "-mandant="}));
    EXPECT_TRUE(HasCmdValue(QStringLiteral("Mandant")));
}

// HasCmdSwitch accepts only the bare name after an optional single "-" or "/", so "--debug" and
// "-debug=1" do not count.
TEST_F(MirkCmdLine, Switches)
{
    const struct {
        QStringList params;
        bool expected;
    } cases[] = {
        {Line({"-Debug"}), true},    {Line({"x", "/DEBUG"}), true},
        {Line({"debug"}), true},     {Line({"--debug"}), false},
        {Line({"-debug=1"}), false}, {QStringList{QStringLiteral("debug")}, false},  // parameter 0 is the program
    };
    for (const auto& c : cases) {
        SetCommandLineParams(c.params);
        EXPECT_EQ(HasCmdSwitch(QStringLiteral("debug")), c.expected) << c.params.join(u' ').toStdString();
    }
}

TEST_F(MirkCmdLine, TheProgramsOwnLineByDefault)
{
    SetCommandLineParams(Line({"-Mandant=Test", "/debug"}));
    EXPECT_TRUE(HasCmdSwitch(QStringLiteral("Debug")));
    EXPECT_TRUE(HasCmdValue(QStringLiteral("Mandant")));
    EXPECT_EQ(GetCmdSwitchValue(QStringLiteral("Mandant"), QString()), QStringLiteral("Test"));
    // ParamCount does not count entry 0, so the program path plus two arguments gives 2.
    EXPECT_EQ(ParamCount(), 2);
    EXPECT_EQ(ParamStr(0), QStringLiteral("/opt/velmora/Mandanten"));
    SetCommandLineParams({});
    EXPECT_FALSE(HasCmdSwitch(QStringLiteral("Debug")));
    // After an empty list, entry 0 is the path of the running test executable.
    EXPECT_TRUE(ParamStr(0).endsWith(QStringLiteral("foundation_MirkCmdLineTest")));
}
