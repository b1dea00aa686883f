/*
 * Checks how the engine's math types convert to and from nlohmann json, and how its parse wrapper
 * reports failure. Values are written as objects with named members. Reading begins from the
 * type's default, fills in the members present and ignores unknown ones, while a wrong type throws
 * the library's type_error. TryParse turns parse failures into a false return with a message and
 * leaves the output as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/json/Json.h"

using engine::Bounds;
using engine::Color;
using engine::Quaternion;
using engine::Rect;
using engine::Vector2;
using engine::Vector2Int;
using engine::Vector3;
using nlohmann::json;

// Equality here is exact, so no component may lose precision on its way through text.
TEST(Json, MathTypesRoundTrip) {
    const Vector2 v2(1.5f, -2);
    const Vector3 v3(0.1f, 2, -3e5f);
    const Vector2Int cell(-4, 8);
    const Quaternion q = Quaternion::Euler(10, 20, 30);
    const Color c(0.2f, 0.4f, 0.6f, 0.8f);
    const Rect r(1, 2, 3, 4);
    const Bounds b({1, 2, 3}, {4, 6, 8});

    // Through text as well, as saved data goes.
    EXPECT_EQ(json::parse(json(v2).dump()).get<Vector2>(), v2);
    EXPECT_EQ(json::parse(json(v3).dump()).get<Vector3>(), v3);
    EXPECT_EQ(json::parse(json(cell).dump()).get<Vector2Int>(), cell);
    EXPECT_EQ(json::parse(json(q).dump()).get<Quaternion>(), q);
    EXPECT_EQ(json::parse(json(c).dump()).get<Color>(), c);
    EXPECT_EQ(json::parse(json(r).dump()).get<Rect>(), r);
    EXPECT_EQ(json::parse(json(b).dump()).get<Bounds>(), b);

    // The library holds numbers as doubles. Widening 0.1f directly would give about
    // 0.100000001490, which does not equal the parsed 0.1, so the conversion has to store the
    // short decimal's value instead.
    EXPECT_EQ(json(v3), json::parse(R"({"x":0.1,"y":2.0,"z":-300000.0})"));
    EXPECT_EQ(json(c), json::parse(R"({"r":0.2,"g":0.4,"b":0.6,"a":0.8})"));
    EXPECT_EQ(json(r), json::parse(R"({"x":1.0,"y":2.0,"width":3.0,"height":4.0})"));
    EXPECT_EQ(json(cell), json::parse(R"({"x":-4,"y":8})"));

    // Nested in containers the usual way.
    const json list = std::vector<Vector2Int>{{1, 2}, {3, 4}};
    EXPECT_EQ(list.get<std::vector<Vector2Int>>(), (std::vector<Vector2Int>{{1, 2}, {3, 4}}));
}

// Each expected value is the type's default with the named members replaced, which is why an
// absent w reads 1 and an absent alpha reads 1 while other members read 0.
TEST(Json, MissingMembersKeepDefaults) {
    EXPECT_EQ(json::parse(R"({"y":2})").get<Vector3>(), Vector3(0, 2, 0));
    EXPECT_EQ(json::parse(R"({})").get<Vector2>(), Vector2());
    EXPECT_EQ(json::parse(R"({"x":3})").get<Vector2Int>(), Vector2Int(3, 0));
    EXPECT_EQ(json::parse(R"({})").get<Quaternion>(), Quaternion::identity()); // w stays 1
    EXPECT_EQ(json::parse(R"({"r":1})").get<Color>(), Color(1, 0, 0, 1));      // opaque unless told
    EXPECT_EQ(json::parse(R"({"width":5,"unknown":true})").get<Rect>(), Rect(0, 0, 5, 0));
    EXPECT_EQ(json::parse(R"({"center":{"z":1}})").get<Bounds>(), Bounds({0, 0, 1}, {0, 0, 0}));
    EXPECT_EQ(json::parse(R"({"x":7})").get<Vector3>(), Vector3(7, 0, 0));

    // Reading into a used value starts from the default, not from what was there.
    Vector3 reused(9, 9, 9);
    json::parse(R"({"x":1})").get_to(reused);
    EXPECT_EQ(reused, Vector3(1, 0, 0));
    // Integers are fine where floats are expected.
    EXPECT_EQ(json::parse(R"({"x":1,"y":-2,"z":3})").get<Vector3>(), Vector3(1, -2, 3));
}

// An absent member is tolerated, but a value of the wrong kind is not: even null is refused where
// an object is expected.
TEST(Json, WrongTypesThrowTheUsualJsonError) {
    const char* notObjects[] = {"[1,2,3]", "5", "\"#FF0000\"", "null", "true"};
    for (const char* text : notObjects) {
        const json j = json::parse(text);
        EXPECT_THROW(j.get<Vector3>(), json::type_error) << text;
        EXPECT_THROW(j.get<Color>(), json::type_error) << text;
        EXPECT_THROW(j.get<Vector2Int>(), json::type_error) << text;
        EXPECT_THROW(j.get<Quaternion>(), json::type_error) << text;
        EXPECT_THROW(j.get<Rect>(), json::type_error) << text;
    }
    // The checks reach inside the object as well: a text coordinate throws, and so does a nested
    // vector given as an array.
    EXPECT_THROW(json::parse(R"({"x":"left"})").get<Vector2>(), json::type_error);
    EXPECT_THROW(json::parse(R"({"center":[0,0,0]})").get<Bounds>(), json::type_error);
}

TEST(Json, TryParseReportsInsteadOfThrowing) {
    json out;
    std::string error;
    ASSERT_TRUE(engine::Json::TryParse(R"({"pos":{"x":1,"y":2}})", out, &error));
    EXPECT_EQ(out["pos"].get<Vector2>(), Vector2(1, 2));

    // Holds the last good value, so that a parser writing partial results into out before failing
    // would be noticed.
    const json before = out;
    for (const char* bad : {"", "{", R"({"a":})", "[1,2", "nul", "{} trailing", "{\"a\":1,}"}) {
        error.clear();
        EXPECT_FALSE(engine::Json::TryParse(bad, out, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
        EXPECT_EQ(out, before) << bad; // untouched on failure
    }
    // After the loop error holds the message for the last bad text, the object with a trailing
    // comma.
    EXPECT_NE(error.find("parse error"), std::string::npos) << error;
    EXPECT_FALSE(engine::Json::TryParse("{", out)); // no error sink is fine

    // A view into a larger buffer is parsed only up to its end.
    const std::string buffer = "[1,2]garbage";
    // The first five characters are exactly "[1,2]". Reading past the view's end would meet
    // "garbage" and fail as "{} trailing" does above.
    ASSERT_TRUE(engine::Json::TryParse(std::string_view(buffer).substr(0, 5), out, nullptr));
    EXPECT_EQ(out, json::parse("[1,2]"));
}
