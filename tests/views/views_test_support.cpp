#include "views_test_support.h"

#include <QTest>

#include <QDir>
#include <QLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessaline::testing {

QImage render(QWidget& widget, Appearance appearance, QSize size, QColor background) {
    AppearanceMonitor::instance().force(appearance);
    if (!size.isValid()) {
        size = widget.sizeHint();
        if (widget.hasHeightForWidth()) size.setHeight(std::max(size.height(), widget.heightForWidth(size.width())));
    }
    widget.resize(size);
    if (widget.layout()) widget.layout()->activate();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    AppearanceMonitor::instance().force(Appearance::light);
    return image;
}

int distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

QColor over(QColor color, QColor background) {
    const double a = color.alphaF();
    return QColor::fromRgbF(float(color.redF() * a + background.redF() * (1 - a)),
                            float(color.greenF() * a + background.greenF() * (1 - a)),
                            float(color.blueF() * a + background.blueF() * (1 - a)));
}

QString savePicture(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral(TESSA_VIEWS_PICTURES_DIR));
    const QString path = QStringLiteral(TESSA_VIEWS_PICTURES_DIR "/") + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

std::string undoneTexts(QLineEdit& editor) {
    const QLineEdit::EchoMode echo = editor.echoMode();
    editor.setEchoMode(QLineEdit::Normal);
    QStringList texts;
    for (int step = 0; step < 1000 && editor.isUndoAvailable(); ++step) {
        QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
        texts << editor.text();
    }
    editor.setEchoMode(echo);
    return texts.join(u'|').toStdString();
}

} // namespace tessaline::testing
