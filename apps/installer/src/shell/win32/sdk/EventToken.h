// WebView2.h asks for the header by the name the Windows SDK gives it;
// mingw-w64 ships it in lower case.
#pragma once
#include <eventtoken.h>
