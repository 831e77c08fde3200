/*
 * Makes the arguments object of the ProcessFailed event, which carries only the failure kind fixed
 * at creation. Its one getter, like every read, is checked and recorded through give before the
 * kind is handed out, and the function table is built once and shared by every instance.
 */
#include "process_failed.hpp"

#include "reads.hpp"

namespace standin {

namespace {

struct ProcessFailedArgs : Object<ProcessFailedArgs, ICoreWebView2ProcessFailedEventArgs> {
    static constexpr const char* NAME = "process failed args";
    static constexpr const IID* IIDS[] = {&IID_IUnknown, &IID_ICoreWebView2ProcessFailedEventArgs};

    COREWEBVIEW2_PROCESS_FAILED_KIND kind;

    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND failed) : kind(failed) {
        static Vtbl vtbl = [] {
            Vtbl v = unknown_vtable();
            v.get_ProcessFailedKind = [](ICoreWebView2ProcessFailedEventArgs* self,
                                         COREWEBVIEW2_PROCESS_FAILED_KIND* out) -> HRESULT {
                return give("process_failed_args.get_ProcessFailedKind", out, of(self)->kind);
            };
            return v;
        }();
        lpVtbl = &vtbl;
    }
};

}  // namespace

Ref<ICoreWebView2ProcessFailedEventArgs> make_process_failed_args(
    COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    return Ref<ICoreWebView2ProcessFailedEventArgs>::adopt(new ProcessFailedArgs(kind));
}

}  // namespace standin
