/*
 * Tests the geometry types: two- and three-dimensional boxes, 2D and 3D lines and segments,
 * planes, and the default projection of an implicit surface. Each test builds small cases with
 * known answers and compares them exactly or within a tolerance. Each case carries its name or
 * point, so a failure shows which case broke.
 */
#include "geom/Box.h"
#include "geom/Implicit.h"
#include "geom/Line.h"
#include "util/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

Box3 Cube(float lo, float hi) { return {Vec3(lo, lo, lo), Vec3(hi, hi, hi)}; }

} // namespace

TEST(Box, DefaultIsEmptyAndUnionsToTheOther)
{
    Box3 empty;
    EXPECT_TRUE(empty.IsEmpty());
    // The empty box is inverted to the float extremes, so the first point added becomes both its
    // min and its max.
    EXPECT_EQ(empty.min, Vec3(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_EQ(empty.max, Vec3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
    EXPECT_FALSE(empty.Contains(Vec3()));

    // Box also starts empty, so after one Add it holds just that point.
    Box box;
    box.Add(Vec2(2, -1));
    EXPECT_EQ(box, Box(Vec2(2, -1), Vec2(2, -1)));
    box.Add(Vec2(-3, 4));
    EXPECT_EQ(box, Box(Vec2(-3, -1), Vec2(2, 4)));
    EXPECT_EQ(box.GetSize(), Vec2(5, 5));
    // Adding a vector shifts both corners by it.
    EXPECT_EQ(box + Vec2(1, 1), Box(Vec2(-2, 0), Vec2(3, 5)));
    EXPECT_EQ(Format("%", Cube(0, 1)), "Box(Vec3(0, 0, 0), Vec3(1, 1, 1))");
}

TEST(Box, ContainsWithAndWithoutTheBorder)
{
    Box box(Vec2(0, 0), Vec2(2, 1));
    // Points on the border count for Contains but not for ContainsStrictly, and both reject points
    // 0.01 outside.
    struct Case { Vec2 p; bool inside, strictly; } cases[] = {
        {{1, 0.5f}, true, true}, {{0, 0}, true, false}, {{2, 1}, true, false}, {{1, 1}, true, false},
        {{2.01f, 0.5f}, false, false}, {{1, -0.01f}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box.Contains(c.p), c.inside) << c.p;
        EXPECT_EQ(box.ContainsStrictly(c.p), c.strictly) << c.p;
    }
    // A box whose max lies below its min on one axis holds no point; nor does the all-zero box.
    EXPECT_FALSE(Box(Vec2(0, 0), Vec2(10, -25)).Contains(Vec2(5, -10)));
    // Every point of the all-zero box lies on its border, so strict containment fails even at its
    // only point.
    EXPECT_FALSE(Box(Vec2(), Vec2()).ContainsStrictly(Vec2()));
}

TEST(Box, IntersectionsAndTransformedBounds)
{
    struct Case { const char* name; Box3 result; Box3 expected; } cases[] = {
        {"contained", Cube(-1, 1).IntersectWith(Cube(-0.5f, 0.5f)), Cube(-0.5f, 0.5f)},
        {"rotation about z swaps x and y extents",
         Box3(Vec3(0, 0, 0), Vec3(2, 1, 1)).BoundTransform([] {
             // m maps (x, y) to (-y, x), a quarter turn about z: x's range 0..2 becomes y's 0..2,
             // and y's 0..1 becomes x's -1..0.
             Mat4 m = Mat4::Identity();
             m(0, 0) = 0, m(0, 1) = -1, m(1, 0) = 1, m(1, 1) = 0;
             return m;
         }()),
         Box3(Vec3(-1, 0, 0), Vec3(0, 2, 1))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;

    // Only the axes without overlap become empty.
    Box3 apart = Cube(0, 1).IntersectWith(Box3(Vec3(0, 2, 2), Vec3(3, 3, 3)));
    EXPECT_TRUE(apart.IsEmpty());
    EXPECT_EQ(apart, Box3(Vec3(0, FLT_MAX, FLT_MAX), Vec3(1, -FLT_MAX, -FLT_MAX)));
}

TEST(Box, CornersFollowTheirBits)
{
    // Each bit of the corner index picks max over min on one axis.
    Box3 box(Vec3(1, 2, 3), Vec3(4, 5, 6));
    EXPECT_EQ(box.Corner(0), box.min);
    EXPECT_EQ(box.Corner(7), box.max);
    EXPECT_EQ(box.Corner(4), Vec3(4, 2, 3)); // bit 2: x
    EXPECT_EQ(box.Corner(2), Vec3(1, 5, 3)); // bit 1: y
    EXPECT_EQ(box.Corner(1), Vec3(1, 2, 6)); // bit 0: z
    // In 2D, bit 1 picks x and bit 0 picks y, so corner 2 is (max x, min y).
    EXPECT_EQ(Box(Vec2(1, 2), Vec2(3, 4)).Corner(2), Vec2(3, 2));
}

TEST(Line2, Intersections)
{
    const Line2 xAxis{{0, 0}, {1, 0}};
    // t holds the parameter along each line: (2, 1) puts both at (4, 4), as (0, 0) + 2·(2, 2) and
    // (4, 0) + 1·(0, 4).
    struct Case { const char* name; Line2 a, b; bool meets; Vec2 t; } cases[] = {
        {"x axis and x = 1", xAxis, {{1, 0}, {0, 1}}, true, {1, 0}},
        {"degenerate direction", xAxis, {{1, 1}, {0, 0}}, false, {0, 0}},
        {"scaled directions", {{0, 0}, {2, 2}}, {{4, 0}, {0, 4}}, true, {2, 1}},
    };
    for (const Case& c : cases) {
        // Starting at 9, 9 shows that the degenerate case overwrites t with zeros.
        Vec2 t(9, 9);
        EXPECT_EQ(c.a.Intersect(c.b, t), c.meets) << c.name;
        EXPECT_TRUE(Close(t, c.t)) << c.name << " " << t;
    }
}

TEST(Line, ClosestPointsOfThreeDLines)
{
    float s = 7, t = 7;
    // These lines never meet, yet Intersect returns their nearest points: s = 2 gives (2, 0, 0),
    // and t = -0.5 gives (2, 3, 0).
    EXPECT_TRUE((Line{{0, 0, 0}, {1, 0, 0}}.Intersect(Line{{2, 3, 1}, {0, 0, 2}}, s, t)));
    EXPECT_NEAR(s, 2, 1e-6);
    EXPECT_NEAR(t, -0.5f, 1e-6);

    s = t = 7;
    // Parallel lines give false and leave s and t at 7.
    EXPECT_FALSE((Line{{0, 0, 0}, {1, 0, 0}}.Intersect(Line{{0, 1, 0}, {-3, 0, 0}}, s, t)));
    EXPECT_EQ(s, 7);
    EXPECT_EQ(t, 7);

    // The result is a parameter: (4 - 1) / 2 = 1.5 along the direction (2, 0, 0).
    EXPECT_FLOAT_EQ((Line{{1, 0, 0}, {2, 0, 0}}.Project(Vec3(4, 5, 6))), 1.5f);
}

TEST(LineSegment, ClosestPoints)
{
    // s and t are fractions along each segment, from its first end to its second.
    struct Case { const char* name; LineSegment a, b; float s, t; } cases[] = {
        {"crossing inside both", {{-1, 0, 0}, {1, 0, 0}}, {{0, -1, 1}, {0, 1, 1}}, 0.5f, 0.5f},
        // The lines cross beyond the other's end b: b's projection is the nearest pair.
        {"beyond an end", {{-1, 0, 0}, {1, 0, 0}}, {{0.5f, -3, 0}, {0.5f, -1, 0}}, 0.75f, 1},
        {"nearest at an end of each", {{0, 0, 0}, {1, 0, 0}}, {{2, 1, 0}, {2, 2, 0}}, 1, 0},
    };
    for (const Case& c : cases) {
        float s = -9, t = -9;
        EXPECT_TRUE(c.a.Intersect(c.b, s, t)) << c.name;
        EXPECT_NEAR(s, c.s, 1e-6) << c.name;
        EXPECT_NEAR(t, c.t, 1e-6) << c.name;
    }
    float s = 0, t = 0;
    EXPECT_FALSE((LineSegment{{0, 0, 0}, {1, 0, 0}}.Intersect(LineSegment{{0, 1, 0}, {1, 1, 0}}, s, t)));
    // The result is clamped to 0..1: x = 5 would be 2.5 segments along, and x = -5 would be -2.5.
    EXPECT_EQ((LineSegment{{0, 0, 0}, {2, 0, 0}}.Project(Vec3(5, 1, 0))), 1.0f);
    EXPECT_EQ((LineSegment{{0, 0, 0}, {2, 0, 0}}.Project(Vec3(-5, 1, 0))), 0.0f);
}

TEST(Plane, HalfSpacesHitsAndProjection)
{
    for (const Vec3& n : {Vec3::i, Vec3::j, Vec3::k}) {
        Plane plane(n, Vec3::zero);
        // A point on the plane does not count as inside its half-space, for each axis normal.
        EXPECT_FALSE(plane.inHalfSpace(Vec3::zero)) << n;
    }

    Plane z2(Vec3(0, 0, 2), Vec3(0, 0, 3)); // z = 3, normal of length 2
    // d = -dot(n, point) = -(2 · 3) = -6, with the normal left at length 2.
    EXPECT_EQ(z2.d, -6);
    // The ray from z = 0 along +z reaches z = 3 at t = 3, while a ray parallel to the plane gives
    // infinity.
    EXPECT_FLOAT_EQ(z2.Intersect(Ray{{1, 1, 0}, {0, 0, 1}}), 3);
    EXPECT_TRUE(std::isinf(z2.Intersect(Ray{{1, 1, 0}, {1, 0, 0}})));
    // The point drops straight onto z = 3 despite the normal's length of 2.
    EXPECT_EQ(z2.Project(Vec3(1, 2, 7)), Vec3(1, 2, 3));
    EXPECT_EQ(z2.Gradient(Vec3()), Vec3(0, 0, 2));
}

namespace {

// A plane that keeps the default downhill walk.
struct WalkedPlane : Implicit {
    Vec3 n{0, 0.6f, 0.8f};
    float Value(const Vec3& p) const override { return dot(n, p) - 1; }
    Vec3 Gradient(const Vec3&) const override { return n; }
};

struct Flat : Implicit {
    float Value(const Vec3&) const override { return 1; }
    Vec3 Gradient(const Vec3&) const override { return Vec3::zero; }
};

} // namespace

TEST(Implicit, DefaultProjectWalksDownhillOrGivesUp)
{
    WalkedPlane plane;
    Vec3 start(1, 2, 3);
    // The start has value 0.6·2 + 0.8·3 - 1 = 2.6, so its foot on the plane is start - 2.6·n.
    Vec3 foot = start - plane.n * plane.Value(start); // n is unit
    // The qualified call runs Implicit's own Project without virtual dispatch.
    Vec3 walked = plane.Implicit::Project(start);
    EXPECT_LE(std::fabs(plane.Value(walked)), 0.0001f);
    EXPECT_TRUE(Close(walked, foot));

    try {
        // A zero gradient gives no downhill direction, so the walk runs out of iterations and
        // throws a C string.
        Flat().Project(Vec3());
        ADD_FAILURE() << "no throw";
    } catch (const char* text) {
        EXPECT_STREQ(text, "max iterations exceeded, failed to converge");
    }
}
