// The running-review tile: the bot is reviewing the shown merge request now,
// in which stage and with which model, started by hand or not, and since when.
#pragma once

#include "model/detail/detail_plan.h"

#include <QWidget>

namespace tessaline {

class Caption;
class Chip;
class TextBlock;

class ProgressTile : public QWidget {
    Q_OBJECT
public:
    explicit ProgressTile(QWidget* parent = nullptr);
    void apply(const ProgressPlan& plan);

    QString stageLine() const;
    QString since() const;
    bool showsManual() const;

private:
    Caption* stage_;
    Chip* manual_;
    TextBlock* since_;
};

} // namespace tessaline
