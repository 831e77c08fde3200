/*
 * Gives requests and responses their header collections over a shared HeaderList, plus a snapshot
 * iterator. Collection supplies the reading methods to both kinds. make_request_headers and
 * make_response_headers add each kind's writing methods through a vtable built once per kind.
 * Every name lookup goes through same_name, so header names match without regard to case.
 * parse_headers turns CR LF separated text into such a list.
 */
#include "headers.hpp"

#include <string>

#include "reads.hpp"
#include "record.hpp"

namespace standin {

namespace {

bool same_name(std::wstring_view a, std::wstring_view b) {
    // Ordinal comparison with case ignored, so "Content-Type" matches "content-type". Lengths are
    // passed, so the views need not end in a null character.
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The first entry in list order wins; later entries of the same name are not looked at.
const std::wstring* find(const HeaderList& list, std::wstring_view name) {
    for (const auto& [key, value] : list) {
        if (same_name(key, name)) {
            return &value;
        }
    }
    return nullptr;
}

// Every entry of that name, kept in list order; an empty list when there is none.
HeaderList matching(const HeaderList& list, std::wstring_view name) {
    HeaderList out;
    for (const auto& entry : list) {
        if (same_name(entry.first, name)) {
            out.push_back(entry);
        }
    }
    return out;
}

// Walks a copy of the headers, as the real collection's iterator does.
struct Iterator : Object<Iterator, ICoreWebView2HttpHeadersCollectionIterator> {
    static constexpr const char* NAME = "headers iterator";
    static constexpr const IID* IIDS[] = {&IID_IUnknown,
                                          &IID_ICoreWebView2HttpHeadersCollectionIterator};

    HeaderList items;
    // Index of the current header; it starts on the first one and equals the item count once the
    // walk is past the end.
    std::size_t next = 0;

    explicit Iterator(HeaderList list) : items(std::move(list)) {
        static Vtbl vtbl = [] {
            Vtbl v = unknown_vtable();
            v.GetCurrentHeader = [](ICoreWebView2HttpHeadersCollectionIterator* self, LPWSTR* name,
                                    LPWSTR* value) -> HRESULT {
                constexpr const char* METHOD = "headers_iterator.GetCurrentHeader";
                if (const HRESULT refused = read(METHOD, name); FAILED(refused)) {
                    return refused;
                }
                if (const HRESULT refused = read(METHOD, value); FAILED(refused)) {
                    return refused;
                }
                const Iterator* it = of(self);
                // Past the end, nothing is written and ERROR_INVALID_INDEX is returned.
                if (it->next >= it->items.size()) {
                    return HRESULT_FROM_WIN32(ERROR_INVALID_INDEX);
                }
                copy_out(it->items[it->next].first, name);
                return copy_out(it->items[it->next].second, value);
            };
            v.get_HasCurrentHeader = [](ICoreWebView2HttpHeadersCollectionIterator* self,
                                        BOOL* has) -> HRESULT {
                return give("headers_iterator.get_HasCurrentHeader", has,
                            of(self)->next < of(self)->items.size());
            };
            v.MoveNext = [](ICoreWebView2HttpHeadersCollectionIterator* self,
                            BOOL* has) -> HRESULT {
                if (const HRESULT refused = read("headers_iterator.MoveNext", has);
                    FAILED(refused)) {
                    return refused;
                }
                Iterator* it = of(self);
                // next never passes the count, so repeated calls after the end keep answering
                // false. Example with two headers: next starts at 0; MoveNext gives 1 and true,
                // then 2 and false, then stays at 2.
                if (it->next < it->items.size()) {
                    ++it->next;
                }
                *has = it->next < it->items.size();
                return S_OK;
            };
            return v;
        }();
        lpVtbl = &vtbl;
    }
};

// The request's and the response's collections: the same reading methods
// over a list they share with their request or response.
template <class Interface, const IID* Iid>
struct Collection : Object<Collection<Interface, Iid>, Interface> {
    using Base = Object<Collection, Interface>;
    using typename Base::Vtbl;
    static constexpr const char* NAME = "headers";
    static constexpr const IID* IIDS[] = {&IID_IUnknown, Iid};

    // Shared ownership keeps the list alive as long as either the collection or its owner holds
    // it.
    std::shared_ptr<HeaderList> list;
    const char* kind;  // "request_headers" or "response_headers"

    Collection(std::shared_ptr<HeaderList> shared, const char* name, Vtbl* vtbl)
        : list(std::move(shared)), kind(name) {
        this->lpVtbl = vtbl;
    }

    static HeaderList& list_of(Interface* self) { return *Base::of(self)->list; }
    // Builds the name under which reads and writes are checked, such as
    // "request_headers.GetHeader".
    static std::string method(Interface* self, const char* name) {
        return std::string(Base::of(self)->kind) + "." + name;
    }
    // A read of this collection, checked under the collection's own name.
    static HRESULT look(Interface* self, const char* name, const void* out) {
        return read(method(self, name).c_str(), out);
    }

    static Vtbl reading_vtable() {
        // Both kinds start from these reading entries; the make functions add SetHeader and
        // RemoveHeader, or AppendHeader, on top.
        Vtbl v = Base::unknown_vtable();
        v.GetHeader = [](Interface* self, LPCWSTR name, LPWSTR* value) -> HRESULT {
            if (const HRESULT refused = look(self, "GetHeader", value); FAILED(refused)) {
                return refused;
            }
            const std::wstring* found = find(list_of(self), name);
            // A missing header sets the out value to null and gives ERROR_NOT_FOUND rather than an
            // empty string.
            if (found == nullptr) {
                *value = nullptr;
                return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
            }
            return copy_out(*found, value);
        };
        v.GetHeaders = [](Interface* self, LPCWSTR name,
                          ICoreWebView2HttpHeadersCollectionIterator** out) -> HRESULT {
            if (const HRESULT refused = look(self, "GetHeaders", out); FAILED(refused)) {
                return refused;
            }
            *out = new Iterator(matching(list_of(self), name));
            return S_OK;
        };
        v.Contains = [](Interface* self, LPCWSTR name, BOOL* contains) -> HRESULT {
            if (const HRESULT refused = look(self, "Contains", contains); FAILED(refused)) {
                return refused;
            }
            *contains = find(list_of(self), name) != nullptr;
            return S_OK;
        };
        v.GetIterator = [](Interface* self,
                           ICoreWebView2HttpHeadersCollectionIterator** out) -> HRESULT {
            if (const HRESULT refused = look(self, "GetIterator", out); FAILED(refused)) {
                return refused;
            }
            *out = new Iterator(list_of(self));
            return S_OK;
        };
        return v;
    }
};

using RequestHeaders =
    Collection<ICoreWebView2HttpRequestHeaders, &IID_ICoreWebView2HttpRequestHeaders>;
using ResponseHeaders =
    Collection<ICoreWebView2HttpResponseHeaders, &IID_ICoreWebView2HttpResponseHeaders>;

void remove(HeaderList& list, std::wstring_view name) {
    // Removes every entry of that name, in any letter case.
    std::erase_if(list, [&](const auto& entry) { return same_name(entry.first, name); });
}

}  // namespace

// Splits on CR LF and trims spaces and tabs only before the value; the name and the end of the
// value stay as they are. Example: "A: 1\r\n\r\nB:\tx:y" gives ("A", "1") and ("B", "x:y"). The
// empty line is skipped, and only the first colon splits.
HeaderList parse_headers(std::wstring_view text) {
    HeaderList list;
    while (!text.empty()) {
        const std::size_t end = text.find(L"\r\n");
        const std::wstring_view line = text.substr(0, end);
        // Without a further CR LF, the rest is the last line, and emptying text ends the loop.
        text = end == std::wstring_view::npos ? std::wstring_view() : text.substr(end + 2);
        if (line.empty()) {
            continue;
        }
        const std::size_t colon = line.find(L':');
        if (colon == std::wstring_view::npos) {
            record({{"bad_header_line", utf8(line)}});
            continue;
        }
        std::wstring_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == L' ' || value.front() == L'\t')) {
            value.remove_prefix(1);
        }
        list.emplace_back(line.substr(0, colon), value);
    }
    return list;
}

ICoreWebView2HttpRequestHeaders* make_request_headers(std::shared_ptr<HeaderList> list) {
    // Built once, on the first call, and shared by every request collection made afterwards.
    static RequestHeaders::Vtbl vtbl = [] {
        RequestHeaders::Vtbl v = RequestHeaders::reading_vtable();
        v.SetHeader = [](ICoreWebView2HttpRequestHeaders* self, LPCWSTR name,
                         LPCWSTR value) -> HRESULT {
            if (const HRESULT refused =
                    enter("request_headers.SetHeader", {utf8(name), utf8(value)});
                FAILED(refused)) {
                return refused;
            }
            HeaderList& list = RequestHeaders::list_of(self);
            // Every earlier entry of the name is removed before the new one is appended, so a set
            // header moves to the end of the list and occurs once.
            remove(list, name);
            list.emplace_back(name, value);
            return S_OK;
        };
        v.RemoveHeader = [](ICoreWebView2HttpRequestHeaders* self, LPCWSTR name) -> HRESULT {
            if (const HRESULT refused = enter("request_headers.RemoveHeader", utf8(name));
                FAILED(refused)) {
                return refused;
            }
            remove(RequestHeaders::list_of(self), name);
            return S_OK;
        };
        return v;
    }();
    return new RequestHeaders(std::move(list), "request_headers", &vtbl);
}

ICoreWebView2HttpResponseHeaders* make_response_headers(std::shared_ptr<HeaderList> list) {
    static ResponseHeaders::Vtbl vtbl = [] {
        ResponseHeaders::Vtbl v = ResponseHeaders::reading_vtable();
        v.AppendHeader = [](ICoreWebView2HttpResponseHeaders* self, LPCWSTR name,
                            LPCWSTR value) -> HRESULT {
            if (const HRESULT refused =
                    enter("response_headers.AppendHeader", {utf8(name), utf8(value)});
                FAILED(refused)) {
                return refused;
            }
            // Unlike SetHeader, existing entries of the name stay, so appending twice leaves two
            // entries, which GetHeaders returns in order.
            ResponseHeaders::list_of(self).emplace_back(name, value);
            return S_OK;
        };
        return v;
    }();
    return new ResponseHeaders(std::move(list), "response_headers", &vtbl);
}

}  // namespace standin
