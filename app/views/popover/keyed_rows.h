// Keeps a run of row widgets in a box layout in step with a list of values,
// by key: a row whose key stays is updated in place (its focus, typed text
// and toggles survive), rows of new keys are made, rows of keys gone are
// removed, and a change of order moves the existing widgets.
//
//     KeyedRows<std::string, JobRow> rows(layout);          // rows from index 0
//     rows.apply(jobs,
//                [](const Job& job) { return job.key; },        // the key of a value
//                [&](const Job& job) { return new JobRow(model); }, // a new row (no parent)
//                [](JobRow& row, const Job& job) { row.display(job); }); // in place
//
// The rows occupy the layout from `firstIndex` on; other items before them
// (a section label) are left alone, and nothing should be added after them.
// A value whose key came earlier in the same list is skipped.
#pragma once

#include <QBoxLayout>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

namespace tessaline {

template <class Key, class Row>
class KeyedRows {
public:
    explicit KeyedRows(QBoxLayout* layout, int firstIndex = 0) : layout_(layout), firstIndex_(firstIndex) {}
    KeyedRows(const KeyedRows&) = delete;
    KeyedRows& operator=(const KeyedRows&) = delete;

    // Brings the rows in step with `items`. `keyOf(item)` gives the key,
    // `make(item)` a new row widget (owned by the layout's widget from then
    // on), `update(row, item)` shows the item in a row, new or kept.
    template <class Items, class KeyOf, class Make, class Update>
    void apply(const Items& items, KeyOf&& keyOf, Make&& make, Update&& update) {
        std::vector<std::pair<Key, Row*>> next;
        std::map<Key, Row*> kept;
        std::vector<Row*> fresh;
        for (const auto& item : items) {
            Key key = keyOf(item);
            if (kept.count(key)) continue;
            Row* row = nullptr;
            if (auto found = byKey_.find(key); found != byKey_.end() && found->second) {
                row = found->second.data();
            } else {
                row = make(item);
                fresh.push_back(row);
                ++made_;
            }
            update(*row, item);
            kept.emplace(key, row);
            next.emplace_back(std::move(key), row);
        }
        // Rows whose key is gone leave; focus inside one moves to the list's
        // widget first, so the keyboard does not fall out of the window.
        for (auto& [key, row] : byKey_) {
            if (!row || kept.count(key)) continue;
            if (QWidget* focused = row->focusWidget(); focused && focused->hasFocus() && layout_->parentWidget())
                layout_->parentWidget()->setFocus(Qt::OtherFocusReason);
            layout_->removeWidget(row.data());
            row->hide();
            row->deleteLater();
            ++removed_;
        }
        // Place the rows in order, moving only those out of place.
        for (std::size_t i = 0; i < next.size(); ++i) {
            Row* row = next[i].second;
            const int at = firstIndex_ + int(i);
            QLayoutItem* item = at < layout_->count() ? layout_->itemAt(at) : nullptr;
            if (item && item->widget() == row) continue;
            if (layout_->indexOf(row) >= 0) layout_->removeWidget(row);
            layout_->insertWidget(at, row);
        }
        for (Row* row : fresh) row->show();
        byKey_.clear();
        order_.clear();
        for (auto& [key, row] : next) {
            byKey_.emplace(key, QPointer<Row>(row));
            order_.push_back(row);
        }
    }

    // The row of a key, or null.
    Row* row(const Key& key) const {
        auto found = byKey_.find(key);
        return found == byKey_.end() ? nullptr : found->second.data();
    }
    // The rows in their order.
    const std::vector<Row*>& rows() const { return order_; }
    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    // How many rows were made and removed so far (tests, benchmarks).
    std::size_t madeCount() const { return made_; }
    std::size_t removedCount() const { return removed_; }

private:
    QBoxLayout* layout_;
    int firstIndex_;
    std::map<Key, QPointer<Row>> byKey_;
    std::vector<Row*> order_;
    std::size_t made_ = 0;
    std::size_t removed_ = 0;
};

} // namespace tessaline
