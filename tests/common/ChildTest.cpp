/*
 * Starts this same test executable again with a gtest filter, merged output, and the caller's
 * variables layered over the inherited environment, then checks how the child ended.
 */
#include "tests/common/ChildTest.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

QString RunTestInChild(const QString& test, const QProcessEnvironment& added, const std::function<void()>& modifier)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Added entries override inherited variables of the same name; none are removed.
    environment.insert(added);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (modifier)
        child.setChildProcessModifier(modifier);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    EXPECT_TRUE(child.waitForFinished(120000)) << test.toStdString();
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // An exit code of 0 alone would also hold if the filter matched no test ("0 tests"); this line
    // shows that exactly one test ran and passed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    return output;
}
