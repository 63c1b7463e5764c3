#include "views_test_support.h"

#include <QAccessible>
#include <QDir>
#include <QMenu>
#include <QLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <set>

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

namespace {

bool holdsIsolationMark(const QString& text) {
    return text.contains(QChar(0x2068)) || text.contains(QChar(0x2069));
}

void collect(QAccessibleInterface* node, std::set<QAccessibleInterface*>& seen, QStringList& found) {
    if (!node || !node->isValid() || !seen.insert(node).second) return;
    const QObject* object = node->object();
    const QString what = QString::number(int(node->role())) + QStringLiteral(" ") +
                         (object ? QString::fromLatin1(object->metaObject()->className()) : QString());
    for (const auto kind : {QAccessible::Name, QAccessible::Description}) {
        const QString text = node->text(kind);
        if (!holdsIsolationMark(text)) continue;
        const QString label = kind == QAccessible::Name ? QStringLiteral(" name: ") : QStringLiteral(" description: ");
        found << what + label + text;
    }
    for (int i = 0; i < node->childCount(); ++i) collect(node->child(i), seen, found);
}

} // namespace

QStringList namesWithIsolationMarks(QWidget* root) {
    QStringList found;
    std::set<QAccessibleInterface*> seen;
    collect(QAccessible::queryAccessibleInterface(root), seen, found);
    for (QMenu* menu : root->findChildren<QMenu*>())
        collect(QAccessible::queryAccessibleInterface(menu), seen, found);
    return found;
}

} // namespace tessaline::testing
