// The streamed JSON must be byte for byte what nlohmann's dump(2) makes of the same
// document: tools and tests that read the parse dump were written against that.
#include "cli/JsonStreamWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>

namespace {
using TJson = nlohmann::ordered_json;

// Walks the nlohmann tree depth-first and replays it as writer calls, with keys in ordered_json
// insertion order. The streamed text can then be compared byte for byte with dump(2) of the same
// tree.
void Write(const TJson& value, TJsonStreamWriter& out) {
    switch (value.type()) {
    case TJson::value_t::object:
        out.BeginObject();
        for (const auto& [key, item] : value.items()) {
            out.Key(key);
            Write(item, out);
        }
        out.EndObject();
        break;
    case TJson::value_t::array:
        out.BeginArray();
        for (const TJson& item : value)
            Write(item, out);
        out.EndArray();
        break;
    case TJson::value_t::string:
        out.String(value.get<std::string>());
        break;
    case TJson::value_t::boolean:
        out.Boolean(value.get<bool>());
        break;
    // Every remaining type is written as a signed 64-bit integer. The documents below hold no
    // floats or nulls.
    default:
        out.Integer(value.get<std::int64_t>());
        break;
    }
}

std::string Streamed(const TJson& value) {
    std::ostringstream text;
    TJsonStreamWriter out(text);
    Write(value, out);
    // Flush pushes whatever the writer still buffers into the stream. text.str() runs before the
    // writer is destroyed, so without this call the tail would be missing.
    out.Flush();
    return text.str();
}

TEST(JsonStreamWriter, SameBytesAsTheTreeDump) {
    // All 32 control bytes, plus 0x7f added below, so the writer's escape forms must match dump's
    // for every one of them.
    std::string everyControl;
    for (int c = 0; c < 0x20; ++c)
        everyControl += static_cast<char>(c);
    // Covers empty containers both at top level and nested, INT64_MIN, quotes and backslashes, raw
    // UTF-8 including a four-byte sequence, mixed arrays and deep nesting.
    const TJson documents[] = {
        TJson::object(),
        TJson::array(),
        TJson("plain"),
        TJson(-9223372036854775807LL - 1),
        TJson(true),
        TJson::parse(R"({"tags":[],"tables":[{"tag":3,"rows":[]}],"e":{},"n":[[],[[]],{}],"x":-1})"),
        TJson{{"quote\"back\\slash", "a\"b\\c/d"}, {"controls", everyControl + "\x7f"}},
        TJson{{"中文", "找到1,234个资源 \xF0\x9F\x98\x80 é"}, {"list", {1, "two", false, TJson::object()}}},
        TJson{{"deep", {{"a", {{"b", {{"c", TJson::array({TJson::array({1, 2}), TJson::object()})}}}}}}}},
    };
    for (const TJson& document : documents) {
        SCOPED_TRACE(document.dump());
        EXPECT_EQ(Streamed(document), document.dump(2));
    }
}

// Bigger than the writer's buffer: what went out early and what went out last join up.
TEST(JsonStreamWriter, LongDocumentsJoinAcrossFlushes) {
    TJson list = TJson::array();
    for (int i = 0; i < 100000; ++i)
        list.push_back(TJson{{"i", i}, {"s", std::string(static_cast<std::size_t>(i % 37), 'x') + "\n"}});
    const TJson document{{"list", list}};
    const std::string streamed = Streamed(document);
    // 100000 entries, each with 0 to 36 x's, make the output larger than 2u << 20, which is 2 MiB.
    EXPECT_GT(streamed.size(), 2u << 20);
    // EXPECT_TRUE on == is used instead of EXPECT_EQ so that a failure does not print two strings
    // several megabytes long.
    EXPECT_TRUE(streamed == document.dump(2));
}
}  // namespace
