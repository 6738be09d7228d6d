/*
 * Keeps the sinks of one events interface in a map from cookie to sink and raises events on them.
 * Advise and Unadvise change the map under the lock, then report the newest sink to the handler
 * once the lock is free. Raise works on a copy of the list, so sinks run without the lock held.
 */
#include "platform/com/connection_point.h"

namespace platform::com {

HRESULT EventConnectionPoint::GetConnectionInterface(IID* Iid)
{
    if (!Iid)
        return E_POINTER;
    *Iid = EventsIid_;
    return S_OK;
}

HRESULT EventConnectionPoint::Advise(IUnknown* Sink, std::uint32_t* Cookie)
{
    if (!Sink || !Cookie)
        return E_POINTER;
    *Cookie = 0;
    void* Raw = nullptr;
    if (FAILED(Sink->QueryInterface(EventsIid_, &Raw)) || !Raw)
        return CONNECT_E_CANNOTCONNECT;
    ComPtr<IDispatch> Dispatch;
    // Attach takes over the reference that QueryInterface added, so none is added here.
    Dispatch.Attach(static_cast<IDispatch*>(Raw));
    {
        std::lock_guard Guard(Lock_);
        *Cookie = NextCookie_++;
        Sinks_.emplace(*Cookie, std::move(Dispatch));
    }
    // Must stay outside the block above: SinkChanged takes the same mutex, which is not recursive.
    SinkChanged();
    return S_OK;
}

HRESULT EventConnectionPoint::Unadvise(std::uint32_t Cookie)
{
    ComPtr<IDispatch> Leaving; // released outside the lock
    {
        std::lock_guard Guard(Lock_);
        const auto Found = Sinks_.find(Cookie);
        if (Found == Sinks_.end())
            return CONNECT_E_NOCONNECTION;
        Leaving = std::move(Found->second);
        Sinks_.erase(Found);
    }
    SinkChanged();
    return S_OK;
}

void EventConnectionPoint::OnSinkChanged(std::function<void(ComPtr<IDispatch>)> Handler)
{
    std::lock_guard Guard(Lock_);
    Changed_ = std::move(Handler);
}

std::vector<ComPtr<IDispatch>> EventConnectionPoint::Sinks() const
{
    std::lock_guard Guard(Lock_);
    std::vector<ComPtr<IDispatch>> List;
    for (const auto& Entry : Sinks_)
        List.push_back(Entry.second);
    return List;
}

void EventConnectionPoint::SinkChanged()
{
    std::function<void(ComPtr<IDispatch>)> Handler;
    ComPtr<IDispatch> Newest;
    {
        std::lock_guard Guard(Lock_);
        Handler = Changed_;
        // Cookies count up from 1, so the highest key is the latest sink. With 1, 2 and 3
        // connected, removing 3 makes 2 the newest.
        if (!Sinks_.empty())
            Newest = Sinks_.rbegin()->second;
    }
    if (Handler)
        Handler(Newest);
}

HRESULT EventConnectionPoint::Raise(DISPID Event, std::span<Variant> Arguments) const
{
    HRESULT Outcome = S_OK;
    // The copied list holds its own references, so a sink that disconnects during the event stays
    // alive until the loop ends.
    for (const ComPtr<IDispatch>& Sink : Sinks()) {
        const HRESULT Result = Sink->Invoke(Event, DISPATCH_METHOD, Arguments, nullptr, nullptr);
        if (FAILED(Result))
            Outcome = Result;
    }
    return Outcome;
}

} // namespace platform::com
