/*
 * Implements the controller options object, a property bag the program fills before asking for a
 * controller. Each setter checks its argument, passes through enter, and then stores the value
 * into a ControllerStart; getters return values through give or give_text. controller_start
 * recognises only objects made here, by comparing their vtable pointer with the single static
 * vtable, and returns a copy of their settings. The json_of overloads render a colour and a full
 * ControllerStart for the record. The third options interface can be withheld by a `without`
 * switch.
 */
#include "controller_options.hpp"

#include "reads.hpp"
#include "record.hpp"
#include "switches.hpp"

namespace standin {

namespace {

// The characters a profile name may hold, at most 64 of them.
bool valid_profile_name(std::wstring_view name) {
    // Besides ASCII letters and digits, only these characters are allowed.
    constexpr std::wstring_view OTHERS = L"#@$()+-_~.' ";
    // For example, a 65-character name is refused.
    if (name.size() > 64) {
        return false;
    }
    for (const wchar_t c : name) {
        const bool alphanumeric =
            (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
        if (!alphanumeric && OTHERS.find(c) == std::wstring_view::npos) {
            return false;
        }
    }
    // An empty name passes. Otherwise the last character may be neither a space nor a dot, so
    // "Work 1" passes while "Work." fails.
    return name.empty() || (name.back() != L' ' && name.back() != L'.');
}

struct Options : Object<Options, ICoreWebView2ControllerOptions3> {
    static constexpr const char* NAME = "controller options";
    static constexpr const IID* IIDS[] = {&IID_IUnknown, &IID_ICoreWebView2ControllerOptions,
                                          &IID_ICoreWebView2ControllerOptions2,
                                          &IID_ICoreWebView2ControllerOptions3};

    // QueryInterface for the third options interface fails when this switch is set; the other ids
    // are still answered.
    static bool left_out(REFIID iid) {
        return IsEqualIID(iid, IID_ICoreWebView2ControllerOptions3) &&
               without(L"ICoreWebView2ControllerOptions3");
    }

    ControllerStart start;

    // Every Options points at the same static vtable, which is what controller_start compares
    // against.
    Options() { lpVtbl = &vtable(); }

    // Every setter passes the entry check, then `use` sets the property.
    template <class Use>
    static HRESULT access(ICoreWebView2ControllerOptions3* self, const char* method,
                          const nlohmann::json& value, Use use) {
        // A refusal from enter returns before `use` runs, so a refused call leaves `start`
        // unchanged.
        if (const HRESULT refused = enter(method, value); FAILED(refused)) {
            return refused;
        }
        return use(of(self)->start);
    }

    static Vtbl& vtable() {
        using Self = ICoreWebView2ControllerOptions3;
        static Vtbl vtbl = [] {
            Vtbl v = unknown_vtable();
            v.get_ProfileName = [](Self* self, LPWSTR* out) -> HRESULT {
                return give_text("controller_options.get_ProfileName", out,
                                 of(self)->start.profile_name);
            };
            v.put_ProfileName = [](Self* self, LPCWSTR value) -> HRESULT {
                // Null is read as an empty name, which is valid.
                const std::wstring name = value != nullptr ? value : L"";
                // The name is checked before enter, so an invalid one is refused with E_INVALIDARG
                // and never recorded as entered.
                if (!valid_profile_name(name)) {
                    return refuse("controller_options.put_ProfileName", "argument out of range",
                                  E_INVALIDARG);
                }
                return access(self, "controller_options.put_ProfileName", utf8(name),
                              [&](auto& start) {
                                  start.profile_name = name;
                                  return S_OK;
                              });
            };
            v.get_IsInPrivateModeEnabled = [](Self* self, BOOL* out) -> HRESULT {
                return give("controller_options.get_IsInPrivateModeEnabled", out,
                            of(self)->start.in_private ? TRUE : FALSE);
            };
            v.put_IsInPrivateModeEnabled = [](Self* self, BOOL value) -> HRESULT {
                return access(self, "controller_options.put_IsInPrivateModeEnabled", value != FALSE,
                              [value](auto& start) {
                                  start.in_private = value != FALSE;
                                  return S_OK;
                              });
            };
            v.get_ScriptLocale = [](Self* self, LPWSTR* out) -> HRESULT {
                return give_text("controller_options.get_ScriptLocale", out,
                                 of(self)->start.script_locale);
            };
            v.put_ScriptLocale = [](Self* self, LPCWSTR value) -> HRESULT {
                const std::wstring locale = value != nullptr ? value : L"";
                return access(self, "controller_options.put_ScriptLocale", utf8(locale),
                              [&](auto& start) {
                                  start.script_locale = locale;
                                  return S_OK;
                              });
            };
            v.get_DefaultBackgroundColor = [](Self* self, COREWEBVIEW2_COLOR* out) -> HRESULT {
                return give("controller_options.get_DefaultBackgroundColor", out,
                            of(self)->start.background);
            };
            v.put_DefaultBackgroundColor = [](Self* self, COREWEBVIEW2_COLOR value) -> HRESULT {
                // Only opaque or fully transparent, as for the controller.
                if (value.A != 0 && value.A != 255) {
                    return refuse("controller_options.put_DefaultBackgroundColor",
                                  "argument out of range", E_INVALIDARG);
                }
                return access(self, "controller_options.put_DefaultBackgroundColor", json_of(value),
                              [value](auto& start) {
                                  start.background = value;
                                  return S_OK;
                              });
            };
            return v;
        }();
        return vtbl;
    }
};

}  // namespace

Ref<ICoreWebView2ControllerOptions> make_controller_options() {
    // The cast relies on the newer options interface sharing the layout of the first one. adopt
    // takes the object's first reference.
    return Ref<ICoreWebView2ControllerOptions>::adopt(
        reinterpret_cast<ICoreWebView2ControllerOptions*>(new Options()));
}

std::optional<ControllerStart> controller_start(ICoreWebView2ControllerOptions* options) {
    // Only the stand-in's own options carry its vtable.
    auto* own = reinterpret_cast<ICoreWebView2ControllerOptions3*>(options);
    // Null, or options made by any other implementation, yields nullopt.
    if (own == nullptr || own->lpVtbl != &Options::vtable()) {
        return std::nullopt;
    }
    // Returns a copy, so later setter calls on the options do not affect it.
    return Options::of(own)->start;
}

// Colour channels are recorded under the keys a, r, g and b.
nlohmann::json json_of(const COREWEBVIEW2_COLOR& c) {
    return {{"a", c.A}, {"r", c.R}, {"g", c.G}, {"b", c.B}};
}

nlohmann::json json_of(const ControllerStart& start) {
    return {{"profile_name", utf8(start.profile_name)},
            {"in_private", start.in_private},
            {"script_locale", utf8(start.script_locale)},
            {"default_background_color", json_of(start.background)}};
}

}  // namespace standin
