// IUnknown, a reference-counting smart pointer, and the base that implements
// IUnknown for the objects of this layer.
//
// An interface is a class with pure virtual members that declares its IID as
// `static constexpr IID Id` and the interface it extends as `using Base`.
// Objects start with no reference; ComPtr takes the first one.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

#include <atomic>
#include <cstdint>
#include <tuple>
#include <utility>

namespace platform::com {

class IUnknown {
public:
    static constexpr IID Id = IID_IUnknown;

    virtual HRESULT QueryInterface(const IID& Iid, void** Object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(T* Object) : Object_(Object)
    {
        if (Object_)
            Object_->AddRef();
    }
    ComPtr(const ComPtr& Other) : ComPtr(Other.Object_) {}
    ComPtr(ComPtr&& Other) noexcept : Object_(std::exchange(Other.Object_, nullptr)) {}
    template <class U>
    ComPtr(const ComPtr<U>& Other) : ComPtr(static_cast<T*>(Other.Get()))
    {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr Other) noexcept
    {
        std::swap(Object_, Other.Object_);
        return *this;
    }

    T* Get() const { return Object_; }
    T* operator->() const { return Object_; }
    T& operator*() const { return *Object_; }
    explicit operator bool() const { return Object_ != nullptr; }
    void Reset()
    {
        if (Object_)
            std::exchange(Object_, nullptr)->Release();
    }
    // Takes over a reference that the caller already holds (an out argument).
    void Attach(T* Object)
    {
        Reset();
        Object_ = Object;
    }
    T* Detach() { return std::exchange(Object_, nullptr); }
    // For out arguments: releases what is held and answers the slot.
    T** ReleaseAndGetAddressOf()
    {
        Reset();
        return &Object_;
    }
    // QueryInterface for interface U.
    template <class U>
    HRESULT As(ComPtr<U>& Out) const
    {
        if (!Object_)
            return E_POINTER;
        void* Raw = nullptr;
        const HRESULT Result = Object_->QueryInterface(U::Id, &Raw);
        Out.Attach(SUCCEEDED(Result) ? static_cast<U*>(Raw) : nullptr);
        return Result;
    }

    friend bool operator==(const ComPtr& A, const ComPtr& B) { return A.Object_ == B.Object_; }

private:
    T* Object_ = nullptr;
};

namespace detail {

template <class I>
bool ImplementsIid(const IID& Iid)
{
    if (Iid == I::Id)
        return true;
    if constexpr (requires { typename I::Base; })
        return ImplementsIid<typename I::Base>(Iid);
    return false;
}

template <class Self, class First, class... Rest>
void* FindInterface(Self* Object, const IID& Iid)
{
    if (ImplementsIid<First>(Iid))
        return static_cast<First*>(Object);
    if constexpr (sizeof...(Rest) > 0)
        return FindInterface<Self, Rest...>(Object, Iid);
    return nullptr;
}

} // namespace detail

// Counts the live objects and the server locks of the module that links this
// layer (DllCanUnloadNow answers S_OK only when both are 0).
void ModuleObjectCreated();
void ModuleObjectDestroyed();
void ModuleLock(bool Lock);
bool ModuleInUse();

template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject() { ModuleObjectCreated(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(const IID& Iid, void** Object) override
    {
        if (!Object)
            return E_POINTER;
        void* Found = Iid == IID_IUnknown ? static_cast<IUnknown*>(FirstInterface())
                                          : detail::FindInterface<ComObject, Interfaces...>(this, Iid);
        if (!Found)
            Found = QueryExtraInterface(Iid);
        *Object = Found;
        if (!Found)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++References_; }
    std::uint32_t Release() override
    {
        const std::uint32_t Left = --References_;
        if (Left == 0)
            delete this;
        return Left;
    }

protected:
    ~ComObject() override { ModuleObjectDestroyed(); }
    // Another IID this object answers (for example an events interface that a
    // sink implements as IDispatch); null when none.
    virtual void* QueryExtraInterface(const IID&) { return nullptr; }

private:
    auto* FirstInterface()
    {
        using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
        return static_cast<First*>(this);
    }
    std::atomic<std::uint32_t> References_{0};
};

// A new object held by its first reference.
template <class T, class... Arguments>
ComPtr<T> MakeComObject(Arguments&&... Values)
{
    return ComPtr<T>(new T(std::forward<Arguments>(Values)...));
}

} // namespace platform::com
