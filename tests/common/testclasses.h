#pragma once

#include <QObject>

#include <memory>

// Several QtTest classes in one program, each still a test of its own: every
// source registers its class with FWLOG_TEST_CLASS (in place of QTEST_MAIN),
// and the program runs the class named by its first argument, or all of them.
//   program ClassName [QtTest options and functions]
namespace TestClasses {
using Factory = std::unique_ptr<QObject> (*)();
bool Add(const char *name, Factory make);
int Run(int argc, char **argv);
} // namespace TestClasses

#define FWLOG_TEST_CLASS(Class)                                                                                 \
    namespace {                                                                                                 \
    const bool registered##Class =                                                                              \
        TestClasses::Add(#Class, []() -> std::unique_ptr<QObject> { return std::make_unique<Class>(); });      \
    }
