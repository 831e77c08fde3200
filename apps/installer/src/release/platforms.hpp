#pragma once

#include <string>

#include "release/json_tokens.hpp"
#include "release/manifest.hpp"

namespace velto {

// Reads the tokens of a `platforms` object: each member a PlatformFile in
// object or [url, signature] form; a later duplicate key replaces the earlier.
class PlatformsReader : public JsonTokenReader {
  public:
    bool feed(JsonToken token, std::string& text) override;
    bool finished() const { return state_ == State::Finished; }
    Platforms take() { return std::move(platforms_); }

  private:
    enum class State { Start, Member, Entry, FileObject, FileArray, Finished };
    enum class Field { None, Url, Signature, Other };

    bool feed_file_object(JsonToken token, std::string& text);
    bool feed_file_array(JsonToken token, std::string& text);
    void commit();

    State state_ = State::Start;
    Platforms platforms_;
    std::string key_;
    PlatformFile file_;
    bool has_url_ = false;
    bool has_signature_ = false;
    int elements_ = 0;
    Field field_ = Field::None;
    SkipValue skip_;
};

}  // namespace velto
