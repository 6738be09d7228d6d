// The extra interface through which a control of this layer that is a Qt
// widget is embedded by its host: the host hands it the parent widget to live
// in. Host and control share one Qt runtime and one QApplication, and every
// call happens on the thread that runs that application (the "Apartment"
// threading model: the layer does no marshalling).
#pragma once

#include "platform/com/unknown.h"

class QWidget;

namespace platform::com {

inline constexpr IID IID_IWidgetControl = MakeGuid("{AF538E57-6E68-4208-8FCB-00452D4E1F86}");

class IWidgetControl : public IUnknown {
public:
    static constexpr IID Id = IID_IWidgetControl;
    using Base = IUnknown;

    // Puts the control's widget into Parent (null takes it out again, as a
    // window of its own). E_UNEXPECTED when the widget is gone.
    virtual HRESULT SetParentWidget(QWidget* Parent) = 0;
    // The control's widget; null when it is gone (its parent destroyed it).
    virtual QWidget* Widget() = 0;
};

} // namespace platform::com
