// Keyboard and mouse events sent straight to a widget, as the window system
// would deliver them, for the reader's widget tests.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace kestrova::test {

inline void SendKey(QWidget* Widget, QEvent::Type Type, int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier,
                    bool AutoRepeat = false)
{
    QKeyEvent Event(Type, Key, Modifiers, QString(), AutoRepeat);
    QApplication::sendEvent(Widget, &Event);
}

// Point is in the widget's own pixels.
inline void SendMouse(QWidget* Widget, QEvent::Type Type, QPoint Point, Qt::MouseButton Button,
                      Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    QMouseEvent Event(Type, QPointF(Point), Widget->mapToGlobal(QPointF(Point)), Button, Buttons, Modifiers);
    QApplication::sendEvent(Widget, &Event);
}

// A press and a release of Button at Point.
inline void Click(QWidget* Widget, QPoint Point, Qt::MouseButton Button = Qt::LeftButton,
                  Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    SendMouse(Widget, QEvent::MouseButtonPress, Point, Button, Button, Modifiers);
    SendMouse(Widget, QEvent::MouseButtonRelease, Point, Button, Qt::NoButton, Modifiers);
}

} // namespace kestrova::test
