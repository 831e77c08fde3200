#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velto::test {

// The Content-Length lines of a 200 answer, and whether they frame its body.
struct LengthFields {
    const char* name;
    std::vector<std::string> values;  // one Content-Length line each, in order
    bool frames_body;                 // one valid length, the body's own
};

// Content-Length lines for a body of `size` bytes that is sent whole and then
// closed. libcurl reads the first digits of a value and the last of several
// values, and reads to the close past a length it cannot hold, so each of the
// broken ones would count that body (or a part of it) as complete.
inline std::vector<LengthFields> length_fields_for(std::size_t size) {
    const auto n = std::to_string(size);
    return {
        {"blanks around", {" \t" + n + " "}, true},
        {"leading zeros", {"000" + n}, true},
        {"the same length twice in a list", {n + ", " + n}, true},
        {"the same length in two lines", {n, n}, true},
        {"2^64", {"18446744073709551616"}, false},
        {"far beyond 64 bits", {"99999999999999999999999"}, false},
        {"digits and then letters", {n + "abc"}, false},
        {"digits, a blank and a digit", {n + " 1"}, false},
        {"plus sign", {"+" + n}, false},
        {"hexadecimal", {"0x" + n}, false},
        {"two lengths in a list", {n + ", 1"}, false},
        {"two lengths in two lines", {"1", n}, false},
        {"2^64 and then the length", {"18446744073709551616", n}, false},
        {"empty", {""}, false},
        {"negative", {"-" + n}, false},
        {"letters", {"abc"}, false},
    };
}

// The head of a 200 answer with those Content-Length lines.
inline std::string head_with_lengths(const std::vector<std::string>& values) {
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (const auto& value : values) {
        head += "Content-Length: " + value + "\r\n";
    }
    return head + "\r\n";
}

}  // namespace velto::test
