// The web view's settings: the real defaults, every change recorded.
#pragma once

#include "com.hpp"

namespace standin {

Ref<ICoreWebView2Settings4> make_settings();

}  // namespace standin
