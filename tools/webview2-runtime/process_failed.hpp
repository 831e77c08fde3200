// The arguments of the web view's ProcessFailed event.
#pragma once

#include "com.hpp"

namespace standin {

Ref<ICoreWebView2ProcessFailedEventArgs> make_process_failed_args(
    COREWEBVIEW2_PROCESS_FAILED_KIND kind);

}  // namespace standin
