#pragma once
// One test of the running test program, run again in a child process: for what a process
// does once in its life (signal handlers, a sound thread) or must not survive.

#include <QProcessEnvironment>
#include <QString>

#include <functional>

// Runs Test (a gtest filter) in a child with Added put into this program's environment, and
// Modifier run in the child before it starts; checks that it ended normally with every test
// passed and returns what it wrote.
QString RunTestInChild(const QString& test, const QProcessEnvironment& added,
                       const std::function<void()>& modifier = {});
