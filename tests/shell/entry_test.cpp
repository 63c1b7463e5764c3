// The process entry's side of the desktop: the name the tray item and the
// window manager read.
#include "shell/entry.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace tessaline {
namespace {

TEST(Entry, TheDesktopReadsTessalineAndTitlesStayAsWritten) {
    const QString name = QCoreApplication::applicationName();
    const QString desktopFile = QGuiApplication::desktopFileName();
    Entry::nameApplication();
    // The tray item's Title and Id are the application's name.
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "Tessaline");
    EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), "tessaline");
    // No display name of its own: it follows the application's name. (A set
    // one is appended by the X11 platform to every window title that does not
    // end with it: "Tessaline: aktualizace — Tessaline".)
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "probe");
    QCoreApplication::setApplicationName(name);
    QGuiApplication::setDesktopFileName(desktopFile);
}

} // namespace
} // namespace tessaline
