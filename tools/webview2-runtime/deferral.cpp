/*
 * Holds back the program's answer to an event while deferrals are outstanding. Answer counts the
 * deferrals that defer hands out, and each Deferral's Complete lowers that count once. settle runs
 * the answer callback once the handlers have returned and no deferral is pending.
 */
#include "deferral.hpp"

#include "record.hpp"
#include "window_thread.hpp"

namespace standin {

struct Deferral : Object<Deferral, ICoreWebView2Deferral> {
    static constexpr const char* NAME = "deferral";
    static constexpr const IID* IIDS[] = {&IID_IUnknown, &IID_ICoreWebView2Deferral};

    std::shared_ptr<Answer> answer;
    bool completed = false;

    explicit Deferral(std::shared_ptr<Answer> owner) : answer(std::move(owner)) {
        static Vtbl vtbl = [] {
            Vtbl v = unknown_vtable();
            v.Complete = [](ICoreWebView2Deferral* self) -> HRESULT {
                if (const HRESULT refused = enter("deferral.Complete"); FAILED(refused)) {
                    return refused;
                }
                Deferral* deferral = of(self);
                if (deferral->completed) {
                    return refuse("deferral.Complete", "completed twice",
                                  HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
                }
                deferral->completed = true;
                deferral->answer->complete_one();
                return S_OK;
            };
            return v;
        }();
        lpVtbl = &vtbl;
    }
};

ICoreWebView2Deferral* Answer::defer() {
    ++pending_;
    return new Deferral(shared_from_this());
}

void Answer::handlers_returned() {
    returned_ = true;
    settle();
}

void Answer::complete_one() {
    --pending_;
    settle();
}

void Answer::settle() {
    if (returned_ && pending_ == 0 && answered_) {
        // Runs the callback at most once, since exchange leaves it null. Example: handlers return
        // with two deferrals out, so settle waits; the first Complete leaves one, and the second
        // reaches zero and the answer runs.
        std::exchange(answered_, nullptr)();
    }
}

}  // namespace standin
