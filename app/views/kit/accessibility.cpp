#include "views/kit/accessibility.h"

#include "views/kit/captions.h"
#include "views/kit/fields.h"
#include "views/kit/outside_text.h"
#include "views/kit/row_list.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>

namespace tessaline {

namespace {

using Relations = QList<QPair<QAccessibleInterface*, QAccessible::Relation>>;

// The title of a section heading: read as a heading, named by its title,
// and the label of the list below it.
class HeadingAccessible : public QAccessibleWidget {
public:
    HeadingAccessible(TextBlock* title, SectionLabel* label)
        : QAccessibleWidget(title, QAccessible::Heading), label_(label) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && isValid() && widget()->accessibleName().isEmpty() && label_)
            return label_->accessibleName();
        return QAccessibleWidget::text(kind);
    }

    Relations relations(QAccessible::Relation match) const override {
        Relations found = QAccessibleWidget::relations(match);
        if ((match & QAccessible::Labelled) && label_ && label_->titledList())
            if (QAccessibleInterface* list = QAccessible::queryAccessibleInterface(label_->titledList()))
                found.append({list, QAccessible::Labelled});
        return found;
    }

private:
    QPointer<SectionLabel> label_;
};

// The rows of a section: a list, labelled by the heading's title.
class RowListAccessible : public QAccessibleWidget {
public:
    explicit RowListAccessible(RowList* list) : QAccessibleWidget(list, QAccessible::List) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && isValid() && widget()->accessibleName().isEmpty())
            if (const SectionLabel* heading = list()->heading()) return heading->accessibleName();
        return QAccessibleWidget::text(kind);
    }

    Relations relations(QAccessible::Relation match) const override {
        Relations found = QAccessibleWidget::relations(match);
        if ((match & QAccessible::Label) && list()->heading())
            if (QAccessibleInterface* title = QAccessible::queryAccessibleInterface(list()->heading()->titleBlock()))
                found.append({title, QAccessible::Label});
        return found;
    }

private:
    RowList* list() const { return static_cast<RowList*>(widget()); }
};

// A text field's frame: it hands the focus to its editor, which is what is
// read; the frame itself takes no focus of its own.
class FieldFrameAccessible : public QAccessibleWidget {
public:
    explicit FieldFrameAccessible(QWidget* frame) : QAccessibleWidget(frame, QAccessible::Client) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = false;
        state.focused = false;
        return state;
    }
};

// A painted text: static text named by what it shows, or described by it
// when named otherwise.
class PaintedTextAccessible : public QAccessibleWidget {
public:
    PaintedTextAccessible(QWidget* widget, const PaintedText* text)
        : QAccessibleWidget(widget, QAccessible::StaticText), text_(text) {}

    QAccessible::Role role() const override {
        return isValid() && !name().isEmpty() ? QAccessible::StaticText : QAccessible::Client;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && isValid()) return name();
        if (kind == QAccessible::Description && isValid()) {
            const QString given = widget()->accessibleName();
            const QString shown = text_->readText();
            if (!given.isEmpty() && !shown.isEmpty() && !nameSaysText(given, shown))
                return joinedForReading({shown, widget()->accessibleDescription()});
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }

private:
    QString name() const {
        const QString given = widget()->accessibleName();
        return given.isEmpty() ? text_->readText() : given;
    }
    const PaintedText* text_;
};

// A checkable button that acts on its click: read as Qt reads a button, and
// clicked by its toggle and press actions alike. The click comes a moment
// later, as Qt's own press does, so that whatever it starts (a question
// asked in a dialog) runs after the action has been answered.
class ClickedToggleAccessible : public QAccessibleWidget {
public:
    explicit ClickedToggleAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    // As Qt reads a button: a check box while checkable, a radio button when
    // also exclusive.
    QAccessible::Role role() const override {
        if (!isValid() || !button()->isCheckable()) return QAccessible::Button;
        return button()->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
    }

    QString text(QAccessible::Text kind) const override {
        // Named by its title; else by the text it draws (plain: no mnemonic).
        if (kind == QAccessible::Name && isValid() && widget()->accessibleName().isEmpty() &&
            !button()->text().isEmpty())
            return button()->text();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (!isValid()) return state;
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        state.pressed = button()->isDown();
        if (const auto* toggle = dynamic_cast<const ClickedToggle*>(button()); toggle && toggle->stateUnknown()) {
            state.checked = false;
            state.checkStateMixed = true;
        }
        return state;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (isValid() && widget()->isEnabled()) {
            if (button()->isCheckable()) names << toggleAction();
            names << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (!isValid() || !widget()->isEnabled()) return;
        if (name == toggleAction() || name == pressAction())
            button()->animateClick();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* kitAccessible(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    // A question asked before an action: an alert, named by its question and
    // described by its message (both set on the dialog, plain).
    if (className == QLatin1String("tessaline::ConfirmationDialog"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    if (className == QLatin1String("tessaline::RowList")) return new RowListAccessible(static_cast<RowList*>(object));
    if (className == QLatin1String("tessaline::FieldFrame")) return new FieldFrameAccessible(static_cast<QWidget*>(object));
    if (className == QLatin1String("tessaline::TextBlock")) {
        auto* block = static_cast<TextBlock*>(object);
        if (auto* label = qobject_cast<SectionLabel*>(block->parentWidget()); label && label->titleBlock() == block)
            return new HeadingAccessible(block, label);
    }
    // Asked for the most derived class first: a painted text of any class,
    // a checkable button that acts on its click.
    if (className == QLatin1String(object->metaObject()->className())) {
        if (const auto* text = dynamic_cast<const PaintedText*>(object))
            return new PaintedTextAccessible(static_cast<QWidget*>(object), text);
        if (auto* button = qobject_cast<QAbstractButton*>(object); button && dynamic_cast<const ClickedToggle*>(object))
            return new ClickedToggleAccessible(button);
    }
    return nullptr;
}

} // namespace

bool nameSaysText(const QString& name, const QString& shown) {
    const QString said = name.trimmed();
    const QChar cut(0x2026);
    if (said.contains(shown, Qt::CaseInsensitive)) return true;
    if (said.endsWith(cut) && shown.startsWith(said.chopped(1).trimmed(), Qt::CaseInsensitive)) return true;
    return shown.endsWith(cut) && said.startsWith(shown.chopped(1).trimmed(), Qt::CaseInsensitive);
}

void shownTextChanged(QWidget* widget) {
    if (!widget || !QAccessible::isActive()) return;
    QAccessibleEvent event(widget, widget->accessibleName().isEmpty() ? QAccessible::NameChanged
                                                                      : QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void installKitAccessibility() {
    static const bool installed = (QAccessible::installFactory(kitAccessible), true);
    (void)installed;
}

namespace {
// Also at start: a widget's interface is made (and kept) at its first
// accessibility event, which may come while it is being made.
[[maybe_unused]] const bool installedAtStart = (installKitAccessibility(), true);
} // namespace

} // namespace tessaline
