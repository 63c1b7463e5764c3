// The shell's tests run offscreen on one 1920×1080 screen with DejaVu Sans,
// painting in the light appearance, with one QApplication for the whole run.
#include "views/kit/appearance.h"

#include <QApplication>
#include <QFontDatabase>
#include <QTemporaryFile>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // A desktop's screen, where the windows' own sizes fit.
    QTemporaryFile screens;
    screens.open();
    screens.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,
                                    "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    screens.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toUtf8());
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(file));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    QApplication::setFont(font);
    tessaline::AppearanceMonitor::instance().force(tessaline::Appearance::light);
    return RUN_ALL_TESTS();
}
