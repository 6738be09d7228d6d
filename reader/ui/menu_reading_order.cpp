/*
 * Has menu items drawn with the painter set to the item's own layout direction;
 * FollowReadingOrderInMenus puts one shared style on the menus that exist below a widget at the
 * time of the call.
 */
#include "reader/ui/menu_reading_order.h"

#include <QMenu>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

namespace kstv {

void TMenuReadingOrderStyle::drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                                         const QWidget* Widget) const
{
    if (Element != CE_MenuItem || !Option || Painter->layoutDirection() == Option->direction) {
        QProxyStyle::drawControl(Element, Option, Painter, Widget);
        return;
    }
    const Qt::LayoutDirection Before = Painter->layoutDirection();
    Painter->setLayoutDirection(Option->direction);
    QProxyStyle::drawControl(Element, Option, Painter, Widget);
    Painter->setLayoutDirection(Before);
}

void FollowReadingOrderInMenus(QWidget& Owner)
{
    auto* Style = new TMenuReadingOrderStyle;
    // QWidget::setStyle takes no ownership, so this parent is what frees the style.
    Style->setParent(&Owner);
    for (QMenu* Menu : Owner.findChildren<QMenu*>())
        Menu->setStyle(Style);
}

} // namespace kstv
