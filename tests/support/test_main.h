#pragma once

#include "app/application.h"

#include <QTest>

// main() of a test that drives the program's windows: the program's own
// application object, so an exception leaving an event handler reaches
// HandleAppException as it does in the program (through QTEST_MAIN's plain
// QApplication it would end the test program).
#define KWFAST_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        KWApplication app(argc, argv);                                                             \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
