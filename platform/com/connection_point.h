// Events: connection points (IConnectionPointContainer, IConnectionPoint) and
// the source side that raises events on the connected sinks.
//
// An events interface is a dispatch interface: a sink is an object that
// answers the events IID with an IDispatch, and an event is an Invoke of its
// DISPID with DISPATCH_METHOD. By-reference arguments let a sink answer back.
#pragma once

#include "platform/com/dispatch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <vector>

namespace platform::com {

class IConnectionPoint : public IUnknown {
public:
    static constexpr IID Id = IID_IConnectionPoint;
    using Base = IUnknown;

    virtual HRESULT GetConnectionInterface(IID* Iid) = 0;
    // CONNECT_E_CANNOTCONNECT when the sink does not answer the events IID.
    virtual HRESULT Advise(IUnknown* Sink, std::uint32_t* Cookie) = 0;
    // CONNECT_E_NOCONNECTION for a cookie that is not connected.
    virtual HRESULT Unadvise(std::uint32_t Cookie) = 0;
};

class IConnectionPointContainer : public IUnknown {
public:
    static constexpr IID Id = IID_IConnectionPointContainer;
    using Base = IUnknown;

    // CONNECT_E_NOCONNECTION for an IID the object raises no events of.
    virtual HRESULT FindConnectionPoint(const IID& Iid, IConnectionPoint** Point) = 0;
};

// The connection point of one events interface, with the sinks connected to
// it. Raising an event calls the sinks connected at that moment, outside the
// point's lock, so a sink may connect or disconnect from inside an event.
class EventConnectionPoint : public ComObject<IConnectionPoint> {
public:
    explicit EventConnectionPoint(const IID& EventsIid) : EventsIid_(EventsIid) {}

    HRESULT GetConnectionInterface(IID* Iid) override;
    HRESULT Advise(IUnknown* Sink, std::uint32_t* Cookie) override;
    HRESULT Unadvise(std::uint32_t Cookie) override;

    // Called after every Advise and Unadvise with the newest sink (none when
    // the last one left): an ActiveX form keeps only that one.
    void OnSinkChanged(std::function<void(ComPtr<IDispatch> NewestSink)> Handler);
    std::vector<ComPtr<IDispatch>> Sinks() const;
    // Invokes the event on every sink; the result of the last failing sink, or S_OK.
    HRESULT Raise(DISPID Event, std::span<Variant> Arguments) const;

private:
    void SinkChanged();

    IID EventsIid_;
    mutable std::mutex Lock_;
    std::uint32_t NextCookie_ = 1;
    std::map<std::uint32_t, ComPtr<IDispatch>> Sinks_;
    std::function<void(ComPtr<IDispatch>)> Changed_;
};

} // namespace platform::com
