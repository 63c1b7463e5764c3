// The main function of the benchmarks that build widgets: an offscreen
// application in UTC (times are shown the same on every machine), then the
// benchmarks.
#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>

#define TESSA_OFFSCREEN_BENCHMARK_MAIN()                                                                               \
    int main(int argc, char** argv) {                                                                                  \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                                       \
        qputenv("TZ", "UTC");                                                                                          \
        QApplication app(argc, argv);                                                                                  \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
