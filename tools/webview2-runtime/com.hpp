// What every object of the stand-in runtime shares. The SDK's header is read
// with its C declarations (CINTERFACE), so each interface is a struct with a
// vtable of plain function pointers: an object fills every slot with a stub
// that answers E_NOTIMPL and records the call, then sets the methods it
// carries out with their real types.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "WebView2.h"

namespace standin {

void record_unimplemented(const char* vtable, std::size_t slot);
void record_no_interface(const char* object, REFIID iid);

// On x64 every call passes its arguments the same way and the caller cleans
// up, so one stub without parameters can stand in any slot.
using AnySlot = HRESULT(STDMETHODCALLTYPE*)();

template <class Vtbl, std::size_t Slot>
HRESULT STDMETHODCALLTYPE unimplemented() {
    record_unimplemented(typeid(Vtbl).name(), Slot);
    return E_NOTIMPL;
}

template <class Vtbl, std::size_t... Slot>
void fill_unimplemented(Vtbl& vtbl, std::index_sequence<Slot...>) {
    const AnySlot slots[] = {&unimplemented<Vtbl, Slot>...};
    static_assert(sizeof(slots) == sizeof(Vtbl));
    std::memcpy(&vtbl, slots, sizeof(Vtbl));
}

// Self derives from Object<Self, Interface>, Interface being the C struct of
// the newest version it implements (older versions share its layout), and
// names the ids it answers in IIDS and itself in NAME.
template <class Self, class Interface>
struct Object : Interface {
    using Vtbl = std::remove_cvref_t<decltype(*std::declval<Interface&>().lpVtbl)>;

    std::atomic<ULONG> references{1};

    static Self* of(Interface* self) { return static_cast<Self*>(self); }

    // An object may leave out some of its IIDS, as an older runtime would.
    static bool offered(REFIID iid) {
        if constexpr (requires { Self::left_out(iid); }) {
            return !Self::left_out(iid);
        } else {
            return true;
        }
    }

    // A vtable with IUnknown's three methods and every other slot a stub.
    static Vtbl unknown_vtable() {
        Vtbl vtbl;
        fill_unimplemented(vtbl, std::make_index_sequence<sizeof(Vtbl) / sizeof(AnySlot)>());
        vtbl.QueryInterface = [](Interface* self, REFIID iid, void** out) -> HRESULT {
            if (out == nullptr) {
                return E_POINTER;
            }
            for (const IID* known : Self::IIDS) {
                if (IsEqualIID(iid, *known) && offered(iid)) {
                    self->lpVtbl->AddRef(self);
                    *out = self;
                    return S_OK;
                }
            }
            *out = nullptr;
            record_no_interface(Self::NAME, iid);
            return E_NOINTERFACE;
        };
        vtbl.AddRef = [](Interface* self) -> ULONG { return ++of(self)->references; };
        vtbl.Release = [](Interface* self) -> ULONG {
            const ULONG left = --of(self)->references;
            if (left == 0) {
                delete of(self);
            }
            return left;
        };
        return vtbl;
    }
};

// An owned reference to a C interface.
template <class T>
class Ref {
  public:
    Ref() = default;
    // Takes a new reference to `p`.
    explicit Ref(T* p) : p_(p) {
        if (p_ != nullptr) {
            p_->lpVtbl->AddRef(p_);
        }
    }
    Ref(const Ref& other) : Ref(other.p_) {}
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~Ref() {
        if (p_ != nullptr) {
            p_->lpVtbl->Release(p_);
        }
    }

    // Wraps a reference the caller already owns (a new object's first).
    static Ref adopt(T* p) {
        Ref ref;
        ref.p_ = p;
        return ref;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For an out-parameter that hands over a reference.
    T** put() {
        *this = Ref();
        return &p_;
    }
    // A new reference for an out-parameter.
    T* share() const {
        if (p_ != nullptr) {
            p_->lpVtbl->AddRef(p_);
        }
        return p_;
    }

  private:
    T* p_ = nullptr;
};

std::string utf8(std::wstring_view text);
std::wstring wide(std::string_view text);
// A copy of `text` for the caller to free with CoTaskMemFree.
HRESULT copy_out(std::wstring_view text, LPWSTR* out);
std::string iid_text(REFIID iid);

}  // namespace standin
