/*
 * Wraps a vertical box as one widget and keeps the two-way link between it and its heading.
 */
#include "views/kit/row_list.h"

#include "views/kit/accessibility.h"
#include "views/kit/captions.h"

#include <QVBoxLayout>

namespace tessaline {

RowList::RowList(QVBoxLayout* rows, QWidget* parent) : QWidget(parent), rows_(rows ? rows : new QVBoxLayout) {
    installKitAccessibility();
    rows_->setContentsMargins(0, 0, 0, 0);
    setLayout(rows_);
}

void RowList::setHeading(SectionLabel* heading) {
    if (heading_ == heading) return;
    // A heading that another list has since claimed keeps its new link.
    if (heading_ && heading_->titledList() == this) heading_->setTitledList(nullptr);
    heading_ = heading;
    if (heading_) heading_->setTitledList(this);
}

} // namespace tessaline
