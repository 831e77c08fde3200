#pragma once

// COM plumbing for the WebView2 shell: owned pointers and handler objects
// made from functions.

#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <utility>

#include "WebView2.h"

namespace velto::shell {

template <class T>
using ComPtr = Microsoft::WRL::ComPtr<T>;

namespace detail {

template <class Interface, class Invoke>
class Handler;

// One handler interface of the SDK (a single Invoke) carried out by a
// function; reference counted like any COM object.
template <class Interface, class... Args>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final
    : public Interface {
  public:
    Handler(const IID& iid, std::function<HRESULT(Args...)> invoke)
        : iid_(iid), invoke_(std::move(invoke)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (iid != IID_IUnknown && iid != iid_) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *out = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

  private:
    const IID iid_;
    std::function<HRESULT(Args...)> invoke_;
    std::atomic<ULONG> references_{1};
};

}  // namespace detail

// A handler object for `Interface` (whose id is `iid`) that calls `invoke`.
template <class Interface, class F>
ComPtr<Interface> make_handler(const IID& iid, F invoke) {
    using H = detail::Handler<Interface, decltype(&Interface::Invoke)>;
    ComPtr<Interface> handler;
    handler.Attach(new H(iid, std::move(invoke)));
    return handler;
}

// The interface `iid` of `object`, or null when it has none (an older
// runtime).
template <class Interface, class Object>
ComPtr<Interface> query(const ComPtr<Object>& object, const IID& iid) {
    ComPtr<Interface> found;
    if (object == nullptr ||
        FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(found.GetAddressOf())))) {
        return nullptr;
    }
    return found;
}

// A string the SDK handed out, freed with CoTaskMemFree.
class CoString {
  public:
    CoString() = default;
    CoString(const CoString&) = delete;
    CoString& operator=(const CoString&) = delete;
    ~CoString() { CoTaskMemFree(text_); }

    LPWSTR* put() { return &text_; }
    std::wstring_view view() const { return text_ != nullptr ? text_ : L""; }

  private:
    LPWSTR text_ = nullptr;
};

}  // namespace velto::shell
