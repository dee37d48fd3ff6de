/*
 * Checks the vector and matrix helpers. It covers projection onto a normal, lengths, the
 * squared-distance closeness behind Close and AssertClose, the text that Format prints,
 * translation and orthographic matrices, the frame built from a direction, and Inverse with its
 * optional singular flag.
 */
#include "math/Mat.h"
#include "util/Assert.h"

#include <gtest/gtest.h>



// Projection divides by the normal's squared length: with n = (0, 2, 0) the dot product 8 over 4
// scales n by 2, giving (0, 4, 0).
TEST(Vec, ProjectionOntoAnyNormalAndLengths)
{
    // The normal need not be unit; a zero one projects to nothing.
    EXPECT_EQ(proj(Vec3(3, 4, 5), Vec3(0, 2, 0)), Vec3(0, 4, 0));
    EXPECT_EQ(proj(Vec3(3, 4, 5), Vec3::zero), Vec3::zero);
    EXPECT_FALSE(Vec3(1, 1, 0).IsUnit());
    EXPECT_EQ(Vec2(3, 4).GetLength(), 5.0f);
}

TEST(Vec, CloseIsASquaredDistanceBelowOneThousandth)
{
    EXPECT_TRUE(Close(Vec2(0, 0), Vec2(0.03f, 0)));   // 0.0009
    EXPECT_FALSE(Close(Vec2(0, 0), Vec2(0.032f, 0))); // 0.001024
    // Squared distance 0.0004 + 0.0004 = 0.0008, just below the bound.
    EXPECT_TRUE(Vec3(1, 2, 3).IsCloseTo(Vec3(1.02f, 2, 3.02f)));
    EXPECT_FALSE(Close(Vec4(1, 2, 3, 4), Vec4(1, 2, 3, 4.1f)));
    AssertClose(Vec2(1, 1), Vec2(1.01f, 0.99f)); // the macro finds Close for vectors
}

TEST(Vec, StreamForms)
{
    EXPECT_EQ(Format("Paste at %", Vec2(1.5f, 2)), "Paste at Vec2(1.5, 2)");
    EXPECT_EQ(Format("%", Vec3(1, -2, 0.25f)), "Vec3(1, -2, 0.25)");
    EXPECT_EQ(Format("%", Vec4(Vec3(1, 2, 3), 4)), "Vec4(1, 2, 3, 4)");
}

TEST(Mat, TranslationLeavesDirectionsAndOrthoFlipsDepth)
{
    EXPECT_EQ(Mat4::Translation(Vec3(1, 2, 3)) * Vec4(1, 1, 1, 0), Vec4(1, 1, 1, 0)); // directions do not move
    // With near -1 and far 1 the depth entry comes out as -1, so z changes sign.
    EXPECT_FLOAT_EQ(Ortho(-256, 256, -192, 192, -1, 1)(2, 2), -1.0f);


}

TEST(Mat, FrameAlongTheXAxisIsSingular)
{
    Mat4 f = frame(Vec3::i, Vec3::i);
    // Columns u, w, n are unit and n follows the direction.
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(Vec3(f(0, c), f(1, c), f(2, c)).IsUnit());
    EXPECT_EQ(Vec3(f(0, 2), f(1, 2), f(2, 2)), Vec3::i);

    bool singular = false;
    EXPECT_EQ(f.Inverse(&singular), Mat4());
    EXPECT_TRUE(singular);
}

TEST(Mat, InverseOfRegularAndRankOneMatrices)
{
    Mat2 a;
    // The determinant 2·1 - 1·1 is 1, so the inverse is just the adjugate.
    a.m = {2, 1, 1, 1}; // inverse (1, -1; -1, 2)
    Mat2 expected;
    expected.m = {1, -1, -1, 2};
    EXPECT_EQ(a.Inverse(), expected);

    Mat4 m = Mat4::Translation(Vec3(1, -2, 3)) * Mat4::Scale(Vec3(2, 4, 0.5f));
    Mat4 product = m * m.Inverse();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.m[i], Mat4::Identity().m[i], 1e-6) << i;

    Mat2 rankOne;
    // Determinant 1·4 - 2·2 = 0; the second row is twice the first.
    rankOne.m = {1, 2, 2, 4};
    bool singular = false;
    EXPECT_EQ(rankOne.Inverse(&singular), Mat2());
    EXPECT_TRUE(singular);
    rankOne.Inverse(); // no flag to set
}
