/*
 * Implements the web view controller as a COM object backed by a plain child window of the
 * program's window, painted in the default background colour. make_controller records the parent
 * as the newest and constructs the object. The constructor registers the window class once,
 * creates the child (hidden while paint is held) and builds the vtable that every controller
 * shares. Each vtable method goes through closed_call first, so after Close or a browser exit
 * every call fails with ERROR_INVALID_STATE. Setters then pass through enter and getters through
 * give. The most recently constructed controller is `live`, which let_web_view_appear and
 * close_for_browser_exit act on from the window thread.
 */
#include "controller.hpp"

#include "controller_options.hpp"
#include "reads.hpp"
#include "record.hpp"
#include "switches.hpp"
#include "web_view.hpp"
#include "window_thread.hpp"

namespace standin {

namespace {

// The class name is registered once per process, by the first controller.
constexpr const wchar_t* CHILD_CLASS = L"VeltoWebView2StandInView";

// Set by every make_controller and never cleared, so host_window still returns this parent after
// its controller is gone.
HWND newest_parent = nullptr;

nlohmann::json json_of(const RECT& r) {
    return {{"left", r.left}, {"top", r.top}, {"right", r.right}, {"bottom", r.bottom}};
}
using standin::json_of;  // the colour's

// Where a window is on the screen, as the web view would read it when told
// that its parent moved.
nlohmann::json place_of(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return {{"x", r.left}, {"y", r.top}};
}

// The object starts with one reference, which make_controller adopts. lpVtbl is set at the end of
// the constructor.
struct Controller : Object<Controller, ICoreWebView2Controller4> {
    static constexpr const char* NAME = "controller";
    static constexpr const IID* IIDS[] = {
        &IID_IUnknown, &IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2,
        &IID_ICoreWebView2Controller3, &IID_ICoreWebView2Controller4};

    // The window given at creation. get_ParentWindow returns it, and
    // NotifyParentWindowPositionChanged records its screen place.
    HWND parent;
    HWND child = nullptr;
    Ref<ICoreWebView2> web_view = make_web_view();
    // Empty until put_Bounds. Until then the child window is created with zero size.
    RECT bounds{};
    BOOL visible = TRUE;
    // Painted by child_proc on each background erase and recorded on the first one.
    COREWEBVIEW2_COLOR background;
    BOOL allow_external_drop = TRUE;
    bool closed = false;
    // Closed by its browser's end, not by the program: the program may call
    // it before the event tells it so, which is no fault of its own.
    bool browser_gone = false;
    // The child window waits for the control port before it first shows.
    bool waiting_to_appear = held(L"paint");
    // Ensures only the first erase is recorded as first_paint.
    bool painted = false;

    Controller(HWND owner, COREWEBVIEW2_COLOR colour);
    ~Controller();

    // The child shows only when it is visible and no longer held. For example, visible TRUE with
    // waiting_to_appear true keeps it hidden. SW_SHOWNA shows it without activating it.
    void show_child() const {
        ShowWindow(child, visible && !waiting_to_appear ? SW_SHOWNA : SW_HIDE);
    }

    // After Close every call fails, as the documentation says.
    static HRESULT closed_call(ICoreWebView2Controller4* self, const char* method) {
        // A closed controller and one whose browser exited answer with the same HRESULT. A call
        // after a browser exit is only recorded, not refused through `refuse`.
        constexpr HRESULT CLOSED = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        if (of(self)->browser_gone) {
            record({{"after_browser_exit", method}});
            return CLOSED;
        }
        return of(self)->closed ? refuse(method, "closed", CLOSED) : S_OK;
    }
    // A call that changes the controller, with what it passed; refused too
    // when the documentation bounds that and it is out of bounds.
    static HRESULT change(ICoreWebView2Controller4* self, const char* method,
                          const nlohmann::json& value = nullptr, bool in_range = true) {
        if (const HRESULT refused = closed_call(self, method); FAILED(refused)) {
            return refused;
        }
        // A call on an open controller is handed to enter with its recorded value and in_range,
        // and enter's result is returned.
        return enter(method, value, in_range);
    }
    // A call that reads the controller.
    template <class T, class V>
    static HRESULT look(ICoreWebView2Controller4* self, const char* method, T* out,
                        const V& value) {
        if (const HRESULT refused = closed_call(self, method); FAILED(refused)) {
            return refused;
        }
        return give(method, out, value);
    }
};

LRESULT CALLBACK child_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The controller pointer is stored in the window's user data just after creation. Messages
    // that arrive earlier find null and take the default path.
    auto* controller = reinterpret_cast<Controller*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_ERASEBKGND && controller != nullptr) {
        const COREWEBVIEW2_COLOR c = controller->background;
        if (!controller->painted) {
            controller->painted = true;
            record({{"first_paint", json_of(c)}});
        }
        RECT area;
        GetClientRect(window, &area);
        // A brush is made for each erase and deleted after use. RGB drops the alpha, so a
        // transparent colour paints its R, G and B. Returning 1 tells Windows the background is
        // erased.
        HBRUSH brush = CreateSolidBrush(RGB(c.R, c.G, c.B));
        FillRect(reinterpret_cast<HDC>(wparam), &area, brush);
        DeleteObject(brush);
        return 1;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HINSTANCE this_module() {
    HINSTANCE module = nullptr;
    // Gets the module that contains child_proc, so the window class belongs to this code's module
    // rather than the program's executable. UNCHANGED_REFCOUNT means no FreeLibrary is owed.
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&child_proc), &module);
    return module;
}

// The controller the control port reaches (window thread only).
Controller* live = nullptr;

Controller::~Controller() {
    // Clears `live` only if it still points here, since a newer controller may have replaced it.
    // The child is already null if Close ran.
    if (live == this) {
        live = nullptr;
    }
    if (child != nullptr) {
        DestroyWindow(child);
    }
}

Controller::Controller(HWND owner, COREWEBVIEW2_COLOR colour) : parent(owner), background(colour) {
    live = this;
    // The static initialiser registers the class once. Later controllers reuse it.
    static const ATOM child_class = [] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = child_proc;
        window_class.hInstance = this_module();
        window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        window_class.lpszClassName = CHILD_CLASS;
        return RegisterClassW(&window_class);
    }();
    (void)child_class;
    // With paint held, the child is created without WS_VISIBLE and waits for let_web_view_appear.
    const DWORD shown = waiting_to_appear ? 0 : WS_VISIBLE;
    child = CreateWindowExW(0, CHILD_CLASS, L"", WS_CHILD | shown | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                            parent, nullptr, this_module(), nullptr);
    // Must follow CreateWindowExW, since child_proc reads the pointer from here.
    SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    // One vtable is built on the first construction and shared by every controller.
    static Vtbl vtbl = [] {
        Vtbl v = unknown_vtable();
        v.get_IsVisible = [](ICoreWebView2Controller4* self, BOOL* out) -> HRESULT {
            return look(self, "controller.get_IsVisible", out, of(self)->visible);
        };
        v.put_IsVisible = [](ICoreWebView2Controller4* self, BOOL value) -> HRESULT {
            if (const HRESULT refused = change(self, "controller.put_IsVisible", value != FALSE);
                FAILED(refused)) {
                return refused;
            }
            of(self)->visible = value;
            of(self)->show_child();
            return S_OK;
        };
        v.get_Bounds = [](ICoreWebView2Controller4* self, RECT* out) -> HRESULT {
            return look(self, "controller.get_Bounds", out, of(self)->bounds);
        };
        v.put_Bounds = [](ICoreWebView2Controller4* self, RECT value) -> HRESULT {
            if (const HRESULT refused = change(self, "controller.put_Bounds", json_of(value));
                FAILED(refused)) {
                return refused;
            }
            of(self)->bounds = value;
            // Width and height come from the RECT. For example, {10,20,110,220} places a 100 by
            // 200 child at (10,20). TRUE asks for a repaint.
            MoveWindow(of(self)->child, value.left, value.top, value.right - value.left,
                       value.bottom - value.top, TRUE);
            return S_OK;
        };
        v.MoveFocus = [](ICoreWebView2Controller4* self,
                         COREWEBVIEW2_MOVE_FOCUS_REASON reason) -> HRESULT {
            // The reason is recorded as an integer. Values outside PROGRAMMATIC through PREVIOUS
            // go to enter as out of range.
            if (const HRESULT refused =
                    change(self, "controller.MoveFocus", static_cast<int>(reason),
                           reason >= COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC &&
                               reason <= COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS);
                FAILED(refused)) {
                return refused;
            }
            SetFocus(of(self)->child);
            return S_OK;
        };
        v.get_ParentWindow = [](ICoreWebView2Controller4* self, HWND* out) -> HRESULT {
            return look(self, "controller.get_ParentWindow", out, of(self)->parent);
        };
        v.NotifyParentWindowPositionChanged = [](ICoreWebView2Controller4* self) -> HRESULT {
            // Records the parent's screen position as it is at the time of this call.
            if (const HRESULT refused = change(self, "controller.NotifyParentWindowPositionChanged",
                                               place_of(of(self)->parent));
                FAILED(refused)) {
                return refused;
            }
            return S_OK;
        };
        v.Close = [](ICoreWebView2Controller4* self) -> HRESULT {
            if (const HRESULT refused = change(self, "controller.Close"); FAILED(refused)) {
                return refused;
            }
            Controller* controller = of(self);
            controller->closed = true;
            // Nulls `child` as it is destroyed, so the destructor does not destroy it again.
            DestroyWindow(std::exchange(controller->child, nullptr));
            return S_OK;
        };
        v.get_CoreWebView2 = [](ICoreWebView2Controller4* self, ICoreWebView2** out) -> HRESULT {
            return look(self, "controller.get_CoreWebView2", out, of(self)->web_view);
        };
        v.get_DefaultBackgroundColor = [](ICoreWebView2Controller4* self,
                                          COREWEBVIEW2_COLOR* out) -> HRESULT {
            return look(self, "controller.get_DefaultBackgroundColor", out, of(self)->background);
        };
        v.put_DefaultBackgroundColor = [](ICoreWebView2Controller4* self,
                                          COREWEBVIEW2_COLOR value) -> HRESULT {
            // Only opaque or fully transparent: no alpha in between.
            if (const HRESULT refused = change(self, "controller.put_DefaultBackgroundColor",
                                               json_of(value), value.A == 0 || value.A == 255);
                FAILED(refused)) {
                return refused;
            }
            of(self)->background = value;
            // Invalidating with erase TRUE makes the child repaint through WM_ERASEBKGND in the
            // new colour.
            InvalidateRect(of(self)->child, nullptr, TRUE);
            return S_OK;
        };
        v.get_AllowExternalDrop = [](ICoreWebView2Controller4* self, BOOL* out) -> HRESULT {
            return look(self, "controller.get_AllowExternalDrop", out,
                        of(self)->allow_external_drop);
        };
        v.put_AllowExternalDrop = [](ICoreWebView2Controller4* self, BOOL value) -> HRESULT {
            if (const HRESULT refused =
                    change(self, "controller.put_AllowExternalDrop", value != FALSE);
                FAILED(refused)) {
                return refused;
            }
            of(self)->allow_external_drop = value;
            return S_OK;
        };
        return v;
    }();
    lpVtbl = &vtbl;
}

}  // namespace

// adopt takes the new object's first reference without adding one. The new controller also becomes
// `live`.
Ref<ICoreWebView2Controller4> make_controller(HWND parent, COREWEBVIEW2_COLOR background) {
    newest_parent = parent;
    return Ref<ICoreWebView2Controller4>::adopt(new Controller(parent, background));
}

bool let_web_view_appear() {
    // Returns false when there is no live controller or it is already showing.
    if (live == nullptr || !live->waiting_to_appear) {
        return false;
    }
    live->waiting_to_appear = false;
    live->show_child();
    return true;
}

void close_for_browser_exit() {
    // Does nothing if the program already closed the controller. Setting browser_gone makes later
    // calls be recorded as after_browser_exit.
    if (live != nullptr && !live->closed) {
        live->closed = true;
        live->browser_gone = true;
        DestroyWindow(std::exchange(live->child, nullptr));
    }
}

HWND host_window() {
    return newest_parent;
}

}  // namespace standin
