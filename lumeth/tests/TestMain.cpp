// Runs the GoogleTest suites inside a QApplication on the offscreen platform
// (scaled by LUMETH_TEST_SCALE_FACTOR when the build defines it).
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef LUMETH_TEST_SCALE_FACTOR
    qputenv("QT_SCALE_FACTOR", LUMETH_TEST_SCALE_FACTOR);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
