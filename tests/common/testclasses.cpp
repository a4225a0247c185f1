/*
 * Holds the test classes by name and runs one or all of them. Add fills the registry while static
 * objects are being initialised, before main starts; Run reads it later, once main has made the
 * application object.
 */
#include "testclasses.h"

#include <QTest>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::string, TestClasses::Factory> &Registry()
{
    // Built on the first call, so a class can register from another source file whatever the order
    // in which static objects are initialised.
    static std::map<std::string, TestClasses::Factory> classes;
    return classes;
}

int RunOne(TestClasses::Factory make, std::vector<char *> arguments)
{
    const std::unique_ptr<QObject> test = make();
    return QTest::qExec(test.get(), int(arguments.size()), arguments.data());
}

} // namespace

bool TestClasses::Add(const char *name, Factory make)
{
    // A name already present keeps its first factory and gives false.
    return Registry().emplace(name, make).second;
}

int TestClasses::Run(int argc, char **argv)
{
    // The class named first; the rest of the line is QtTest's.
    if (argc > 1) {
        const auto found = Registry().find(argv[1]);
        if (found != Registry().end()) {
            // QtTest expects the program name first: "prog Foo -v2 bar" is passed on as "prog -v2
            // bar".
            std::vector<char *> arguments{argv[0]};
            arguments.insert(arguments.end(), argv + 2, argv + argc);
            return RunOne(found->second, arguments);
        }
        if (std::strcmp(argv[1], "-classes") != 0) {
            qWarning("no test class %s; -classes lists them", argv[1]);
            return 1;
        }
        for (const auto &entry : Registry())
            std::printf("%s\n", entry.first.c_str());
        return 0;
    }
    int failures = 0;
    for (const auto &entry : Registry())
        failures += RunOne(entry.second, {argv[0]});
    return failures;
}
