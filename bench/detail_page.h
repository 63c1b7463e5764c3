// A section of the detail window in the window's scrolling page, 600 × 760
// and shown, as the benchmarks of its panes draw it.
#pragma once

#include "model/app_model.h"

#include <QImage>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>

namespace tessaline::bench {

template <class Section>
struct DetailPage {
    QScrollArea scroll;
    Section* section;

    explicit DetailPage(AppModel& model) {
        scroll.setWidgetResizable(true);
        scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* page = new QWidget;
        auto* stack = new QVBoxLayout(page);
        stack->setContentsMargins(16, 16, 16, 16);
        section = new Section(model);
        stack->addWidget(section);
        stack->addStretch(1);
        scroll.setWidget(page);
        scroll.resize(600, 760);
        scroll.show();
    }

    // Lays the page out and draws it once, as a frame on screen would.
    void drawOnce() {
        scroll.widget()->layout()->activate();
        const QImage frame = scroll.grab().toImage();
        benchmark::DoNotOptimize(frame);
    }
};

} // namespace tessaline::bench
