// A model provider's logo, drawn in the text colour it is given (primary ink
// unless told) in a square
// of the given side. A provider without a logo among the resources gets an
// empty view that takes no space.
#pragma once

#include "core/forge.h"
#include "views/kit/text_block.h"

#include <QWidget>

namespace tessaline {

class ProviderLogo : public QWidget {
    Q_OBJECT
public:
    ProviderLogo(Provider provider, double size, QWidget* parent = nullptr);

    // "ProviderLogo-claude", "ProviderLogo-codex".
    static QString resourceName(Provider provider);
    // Whether the resources hold the provider's logo (looked up once).
    static bool hasLogo(Provider provider);

    bool isEmpty() const { return !hasLogo(provider_); }
    void setInk(const Ink& ink);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Provider provider_;
    double size_;
    Ink ink_ = Theme::ink();
};

} // namespace tessaline
