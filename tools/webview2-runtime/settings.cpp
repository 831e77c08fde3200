/*
 * Provides the web view's settings object, keeping each boolean setting in a map under its
 * property name and the user agent in a string. A macro fills the function table with a getter and
 * a setter for each flag, both going through the static get and put, so every change is checked,
 * recorded under "settings.put_" plus the name, and only then stored.
 */
#include "settings.hpp"

#include <map>
#include <string>

#include "reads.hpp"
#include "record.hpp"
#include "window_thread.hpp"

namespace standin {

namespace {

struct Settings : Object<Settings, ICoreWebView2Settings4> {
    static constexpr const char* NAME = "settings";
    // IUnknown and the four settings versions are all listed, and the one table serves the newest
    // of them.
    static constexpr const IID* IIDS[] = {&IID_IUnknown, &IID_ICoreWebView2Settings,
                                          &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
                                          &IID_ICoreWebView2Settings4};

    // The runtime's defaults.
    std::map<std::string, BOOL, std::less<>> flags = {
        {"IsScriptEnabled", TRUE},
        {"IsWebMessageEnabled", TRUE},
        {"AreDefaultScriptDialogsEnabled", TRUE},
        {"IsStatusBarEnabled", TRUE},
        {"AreDevToolsEnabled", TRUE},
        {"AreDefaultContextMenusEnabled", TRUE},
        {"AreHostObjectsAllowed", TRUE},
        {"IsZoomControlEnabled", TRUE},
        {"IsBuiltInErrorPageEnabled", TRUE},
        {"AreBrowserAcceleratorKeysEnabled", TRUE},
        {"IsPasswordAutosaveEnabled", FALSE},
        {"IsGeneralAutofillEnabled", TRUE},
    };
    std::wstring user_agent = L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) VeltoStandInRuntime";

    // Builds the method name on each call, such as "settings.get_IsZoomControlEnabled"; the name
    // always comes from FLAG, so at() finds its key.
    static HRESULT get(ICoreWebView2Settings4* self, const char* name, BOOL* out) {
        const std::string method = std::string("settings.get_") + name;
        return give(method.c_str(), out, of(self)->flags.at(name));
    }
    static HRESULT put(ICoreWebView2Settings4* self, const char* name, BOOL value) {
        const std::string method = std::string("settings.put_") + name;
        // The record carries the new value as a JSON boolean; the map then keeps the BOOL as
        // passed.
        if (const HRESULT refused = enter(method.c_str(), value != FALSE); FAILED(refused)) {
            return refused;
        }
        of(self)->flags.at(name) = value;
        return S_OK;
    }

    Settings() {
        static Vtbl vtbl = [] {
            Vtbl v = unknown_vtable();
// Each use defines both slots for one property. The twelve uses below match the twelve keys of
// flags, so a name added to one must be added to the other, or at() throws.
#define FLAG(NAME)                                                           \
    v.get_##NAME = [](ICoreWebView2Settings4* self, BOOL* out) -> HRESULT {  \
        return get(self, #NAME, out);                                        \
    };                                                                       \
    v.put_##NAME = [](ICoreWebView2Settings4* self, BOOL value) -> HRESULT { \
        return put(self, #NAME, value);                                      \
    };
            FLAG(IsScriptEnabled)
            FLAG(IsWebMessageEnabled)
            FLAG(AreDefaultScriptDialogsEnabled)
            FLAG(IsStatusBarEnabled)
            FLAG(AreDevToolsEnabled)
            FLAG(AreDefaultContextMenusEnabled)
            FLAG(AreHostObjectsAllowed)
            FLAG(IsZoomControlEnabled)
            FLAG(IsBuiltInErrorPageEnabled)
            FLAG(AreBrowserAcceleratorKeysEnabled)
            FLAG(IsPasswordAutosaveEnabled)
            FLAG(IsGeneralAutofillEnabled)
#undef FLAG
            v.get_UserAgent = [](ICoreWebView2Settings4* self, LPWSTR* out) -> HRESULT {
                return give_text("settings.get_UserAgent", out, of(self)->user_agent);
            };
            // The new agent is recorded as text and then replaces the stored one; get_UserAgent
            // hands out a copy of whatever was last put.
            v.put_UserAgent = [](ICoreWebView2Settings4* self, LPCWSTR value) -> HRESULT {
                if (const HRESULT refused = enter("settings.put_UserAgent", utf8(value));
                    FAILED(refused)) {
                    return refused;
                }
                of(self)->user_agent = value;
                return S_OK;
            };
            return v;
        }();
        lpVtbl = &vtbl;
    }
};

}  // namespace

// Each call makes a separate settings object with fresh defaults.
Ref<ICoreWebView2Settings4> make_settings() {
    return Ref<ICoreWebView2Settings4>::adopt(new Settings());
}

}  // namespace standin
