// Menu texts that start where the menu's layout starts reading. The style
// aligns an item's text to the left of the painter's direction, and a menu's
// painter takes the application's direction, not the menu's: in a
// right-to-left control under a left-to-right host the texts sat at the left
// while the bullets were on the right.
#pragma once

#include <QProxyStyle>

namespace kstv {

class TMenuReadingOrderStyle : public QProxyStyle {
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                     const QWidget* Widget = nullptr) const override;
};

// Every menu under Owner draws its items in its own reading order; the style
// belongs to Owner.
void FollowReadingOrderInMenus(QWidget& Owner);

} // namespace kstv
