// The COM face of the reader control (coclass KSTVReader): IKSTVReader by
// DISPID and by name over its form, the events connection point for
// IKSTVReaderEvents, and the widget interface through which a host embeds
// the form. Every member runs on the thread that owns the form and catches
// what it raises (DISP_E_EXCEPTION); from another thread it answers
// RPC_E_WRONG_THREAD.
#pragma once

#include "reader/control/kstv_type_info.h"
#include "reader/ui/reader_form.h"

#include "platform/com/class_factory.h"
#include "platform/com/connection_point.h"
#include "platform/com/widget_control.h"

#include <QPointer>

namespace kstv {

class IKSTVReader : public platform::com::IDispatch {
public:
    static constexpr platform::com::IID Id = IID_IKSTVReader;
    using Base = platform::com::IDispatch;
};

class KSTVReaderControl : public platform::com::ComObject<IKSTVReader, platform::com::IConnectionPointContainer,
                                                          platform::com::IWidgetControl> {
public:
    // Creates the form and runs its set-up; needs the QApplication's thread.
    KSTVReaderControl();
    ~KSTVReaderControl() override;

    platform::com::HRESULT GetIDsOfNames(std::span<const std::u16string_view> Names,
                                         platform::com::DISPID* Ids) override;
    platform::com::HRESULT Invoke(platform::com::DISPID Member, std::uint16_t Flags,
                                  std::span<platform::com::Variant> Arguments, platform::com::Variant* Result,
                                  std::uint32_t* ArgumentError) override;
    platform::com::HRESULT FindConnectionPoint(const platform::com::IID& Iid,
                                               platform::com::IConnectionPoint** Point) override;
    platform::com::HRESULT SetParentWidget(QWidget* Parent) override;
    QWidget* Widget() override;

    TKSTVReader* Form() const { return Form_; }

private:
    void BuildDispatch();
    void SinkChanged(platform::com::ComPtr<platform::com::IDispatch> Sink);

    QPointer<TKSTVReader> Form_;
    platform::com::DispatchTable Table_;
    platform::com::ComPtr<platform::com::EventConnectionPoint> Events_;
};

// The server's one class, as DllGetClassObject and the registration exports use it.
platform::com::ServerClass ReaderServerClass();

} // namespace kstv
