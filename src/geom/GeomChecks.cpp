// Built-in checks of the boxes, lines and planes.

#include "geom/Box.h"
#include "geom/Implicit.h"
#include "geom/Line.h"
#include "util/Assert.h"

void testBox()
{
    const Box3 unit(Vec3(-1, -1, -1), Vec3(1, 1, 1));
    const Box3 inner = unit.IntersectWith(Box3(Vec3(0, 0, 0), Vec3(2, 2, 2)));
    AssertEqual(inner, Box3(Vec3(0, 0, 0), Vec3(1, 1, 1)));
    Assert(inner.IntersectWith(Box3(Vec3(0, 2, 2), Vec3(3, 3, 3))).IsEmpty());

    AssertEqual(unit.BoundTransform(Mat4::Identity()), unit);
    AssertEqual(unit.BoundTransform(Mat4::Translation(Vec3(1, 0, 0))), Box3(Vec3(0, -1, -1), Vec3(2, 1, 1)));
    AssertEqual(unit.BoundTransform(Mat4::Scale(Vec3(0.5f, 0.5f, 0.5f))),
                Box3(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f)));

    Print("box add test");
    const Box3 cube(Vec3(0, 0, 0), Vec3(1, 1, 1));
    AssertEqual(Box3().Union(cube), cube);
    AssertEqual(cube.Union(Box3()), cube);
}

void testInterval()
{
}

void testLine()
{
    // Closest points of lines along the axes; nothing to assert beyond running.
    const Line x{Vec3::zero, Vec3::i}, y{Vec3::zero, Vec3::j}, z{Vec3(0, 0, 1), Vec3::k};
    float s = 0, t = 0;
    x.Intersect(y, s, t);
    x.Intersect(z, s, t);
}

void testLine2()
{
    const Line2 xAxis{Vec2(0, 0), Vec2(1, 0)};
    Vec2 t;
    Assert(xAxis.Intersect(Line2{Vec2(0, 0), Vec2(0, 1)}, t));
    AssertClose(t, Vec2(0, 0));
    Assert(xAxis.Intersect(Line2{Vec2(1, 0), Vec2(0, 1)}, t));
    Assert(!xAxis.Intersect(Line2{Vec2(0, 1), Vec2(1, 0)}, t));
    Assert((Line2{Vec2(1, 0), Vec2(0, 1)}.Intersect(Line2{Vec2(0.5f, 0.5f), Vec2(1, 0)}, t)));
    AssertClose(t, Vec2(0.5f, 0.5f));
}

void testLineSegment()
{
    // Closest points of two pairs of segments; nothing to assert beyond running.
    float s = 0, t = 0;
    LineSegment{Vec3(-1, 0, 0), Vec3(1, 0, 0)}.Intersect(LineSegment{Vec3(0, -1, 1), Vec3(0, 1, 1)}, s, t);
    LineSegment{Vec3(0, 0, 0), Vec3(1, 0, 0)}.Intersect(LineSegment{Vec3(2, 1, 0), Vec3(2, 2, 0)}, s, t);
}

void testPlane()
{
    for (const Vec3& n : {Vec3::i, Vec3::j, Vec3::k}) {
        const Plane plane(n, Vec3::zero);
        Assert(plane.inHalfSpace(n));
        Assert(!plane.inHalfSpace(-n));
    }
}

void testTriangle()
{
}
