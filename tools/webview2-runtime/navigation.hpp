// The arguments of the navigation-starting and new-window events.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "com.hpp"

namespace standin {

class Answer;

Ref<ICoreWebView2NavigationStartingEventArgs> make_navigation_starting_args(std::wstring uri,
                                                                            bool user_initiated,
                                                                            UINT64 id);

// The arguments, and when the program has answered (it may defer).
struct NewWindowEvent {
    Ref<ICoreWebView2NewWindowRequestedEventArgs> args;
    std::shared_ptr<Answer> answer;
};
NewWindowEvent make_new_window_event(std::wstring uri, std::function<void()> answered);

}  // namespace standin
