// The usage meter: a 6-pixel capsule track, the gradient fill, the veil over
// the reserve and the mark of where the limit lies.
#pragma once

#include <QWidget>

#include <optional>
#include <string>

namespace tessaline {

inline constexpr double meterTrackHeight = 6.0;

struct MeterGeometry {
    double fraction = 0;     // limited to 0...1; not-a-number counts as 0
    double fillWidth = 0;    // from the leading edge
    double reserveWidth = 0; // the veil from the leading edge; 0 when none
    bool showsReserve = false;
    std::optional<double> markCentre; // x of the mark's centre
    bool operator==(const MeterGeometry&) const = default;
};

MeterGeometry meterGeometry(double fraction, bool over, std::optional<double> reserve, std::optional<double> mark,
                            double trackWidth);

// The spoken value of a fraction: round(f × 100), halves away from zero, then
// " %" ("43 %"). The fraction is limited like the fill.
std::string meterSpokenPercent(double fraction);

class MeterBar : public QWidget {
    Q_OBJECT
public:
    explicit MeterBar(double fraction, bool over = false, std::optional<double> reserve = std::nullopt,
                      std::optional<double> mark = std::nullopt, std::optional<QString> spokenValue = std::nullopt,
                      QWidget* parent = nullptr);

    MeterGeometry geometryAt(double width) const;
    // The given spoken value, else the percent of the fill.
    QString spokenValue() const;
    // The track inside the widget (the mark stands out above and below it).
    QRectF trackRect() const;

    QSize sizeHint() const override { return {160, 14}; }
    QSize minimumSizeHint() const override { return {8, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_;
    bool over_;
    std::optional<double> reserve_;
    std::optional<double> mark_;
    std::optional<QString> spoken_;
};

} // namespace tessaline
