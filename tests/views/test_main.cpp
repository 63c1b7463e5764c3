// The view tests run offscreen with DejaVu Sans as the application font, so
// that measured sizes and sampled pixels are the same on every machine.
#include "views/kit/appearance.h"
#include "views/kit/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"})
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(file));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    QApplication::setFont(font);
    tessaline::AppearanceMonitor::instance().force(tessaline::Appearance::light);
    // as in the program: the standard widgets (menus, drop-downs) follow the appearance
    tessaline::followAppearanceInPalette(app);
    return RUN_ALL_TESTS();
}
