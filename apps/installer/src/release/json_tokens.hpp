#pragma once

#include <string>
#include <string_view>

namespace velto {

// The pieces of a JSON text as a strict reader meets them, for readers that
// check a document's shape while it is parsed.
enum class JsonToken { Scalar, String, BeginObject, Key, EndObject, BeginArray, EndArray };

class JsonTokenReader {
  public:
    virtual ~JsonTokenReader() = default;
    // `text` is the decoded string or member name, else empty. False refuses the document.
    virtual bool feed(JsonToken token, std::string& text) = 0;
};

// Parses `json` as one strict RFC 8259 text in UTF-8, with only JSON white
// space around the value (a byte-order mark is refused), and feeds every
// token to `reader`. False on a syntax error or when the reader refuses.
bool read_json_tokens(std::string_view json, JsonTokenReader& reader);

// Swallows one complete value of any depth; finished() once it has.
class SkipValue {
  public:
    void feed(JsonToken token);
    bool finished() const { return started_ && depth_ == 0; }

  private:
    bool started_ = false;
    int depth_ = 0;
};

}  // namespace velto
