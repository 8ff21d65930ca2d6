#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "platform/GLRecorder.h"
#include "render/Matrix.h"
#include "render/TECamera.h"

namespace {

SMatrix fromRows(std::initializer_list<float> rowMajor) {
    SMatrix m;
    int i = 0;
    for (float v : rowMajor) {
        m[(i % 4) * 4 + i / 4] = v;
        ++i;
    }
    return m;
}

void expectNear(const SMatrix& a, const SMatrix& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

TEST(MatrixTest, MultiplyIsColumnMajorAndMayWriteIntoAnInput) {
    SMatrix t = SMatrix::translation(1, 2, 3);
    SMatrix s = SMatrix::scale(2, 2, 2);
    // translate after scale: a point (1, 1, 1) goes to (3, 4, 5)
    SMatrix ts = t * s;
    EXPECT_EQ(ts[0], 2);
    EXPECT_EQ(ts[12], 1);
    EXPECT_EQ(ts[13], 2);
    EXPECT_EQ(ts[14], 3);
    SMatrix st = s * t;
    EXPECT_EQ(st[12], 2);  // the translation is scaled too

    SMatrix a = t;
    MultiplyMatrix4x4(a.data(), a.data(), s.data());
    EXPECT_EQ(a, ts);
    SMatrix b = s;
    MultiplyMatrix4x4(b.data(), t.data(), b.data());
    EXPECT_EQ(b, ts);
}

TEST(MatrixTest, InvertGivesTheInverseOrLeavesOutUntouched) {
    SMatrix m = fromRows({2, 0, 1, 3,  //
                          0, 1, 0, -1, //
                          1, 0, 3, 0,  //
                          0, 2, 0, 1});
    SMatrix inverse;
    ASSERT_EQ(InvertMatrix4x4(m.data(), inverse.data()), 1);
    expectNear(m * inverse, SMatrix::identity());

    // A zero column and a row that repeats another: both singular.
    SMatrix zeroColumn = fromRows({1, 0, 2, 3, 4, 0, 5, 6, 7, 0, 8, 9, 1, 0, 1, 1});
    SMatrix repeatedRow = fromRows({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 0, 1, 0});
    for (const SMatrix& singular : {zeroColumn, repeatedRow}) {
        SMatrix out;
        out.m.fill(7);
        EXPECT_EQ(InvertMatrix4x4(singular.data(), out.data()), 0);
        for (float v : out.m) EXPECT_EQ(v, 7);
    }
}

TEST(MatrixTest, InvertPivotsOnTheUpperRowOfEqualMagnitudes) {
    // Rows 0 and 2 share the largest first-column magnitude; so do other
    // columns further down. The inverse must still be exact enough.
    SMatrix m = fromRows({4, 1, 0, 2,  //
                          1, 3, 1, 0,  //
                          -4, 0, 2, 1, //
                          2, 1, 1, 5});
    SMatrix inverse;
    ASSERT_EQ(InvertMatrix4x4(m.data(), inverse.data()), 1);
    expectNear(m * inverse, SMatrix::identity());
    expectNear(inverse * m, SMatrix::identity());
    // Needs row swaps in every column.
    SMatrix permuted = fromRows({0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0});
    ASSERT_EQ(InvertMatrix4x4(permuted.data(), inverse.data()), 1);
    expectNear(permuted * inverse, SMatrix::identity());
}

TEST(MatrixTest, UnProjectInvertsTheProjection) {
    SMatrix identity = SMatrix::identity();
    int viewport[4] = {0, 0, 320, 480};
    float x = 9, y = 9, z = 9;
    ASSERT_EQ(UnProjectPoint(160, 240, 0.5f, identity.data(), identity.data(), viewport, &x, &y, &z), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 0);

    // Through a real camera: project a point, then take it back.
    TECamera camera;
    camera.perspectiveWithFov(60, 1.5f, 0.5f, 100, false);
    SVector eye{1, 2, 10}, target{0, 0, 0}, up{0, 1, 0};
    camera.lookAtWithEye(&eye, &target, &up);
    int offset[4] = {10, 20, 300, 200};
    float p[4] = {0.5f, -0.25f, 2, 1}, eyeSpace[4], clip[4];
    for (int r = 0; r < 4; ++r) {
        eyeSpace[r] = 0;
        for (int k = 0; k < 4; ++k) eyeSpace[r] += camera.m_viewMatrix[k * 4 + r] * p[k];
    }
    for (int r = 0; r < 4; ++r) {
        clip[r] = 0;
        for (int k = 0; k < 4; ++k) clip[r] += camera.m_projMatrix[k * 4 + r] * eyeSpace[k];
    }
    float winx = offset[0] + (clip[0] / clip[3] + 1) * offset[2] / 2;
    float winy = offset[1] + (clip[1] / clip[3] + 1) * offset[3] / 2;
    float winz = (clip[2] / clip[3] + 1) / 2;
    ASSERT_EQ(UnProjectPoint(winx, winy, winz, camera.m_viewMatrix.data(), camera.m_projMatrix.data(), offset,
                             &x, &y, &z),
              1);
    EXPECT_NEAR(x, 0.5f, 1e-3f);
    EXPECT_NEAR(y, -0.25f, 1e-3f);
    EXPECT_NEAR(z, 2, 1e-3f);
}

TEST(MatrixTest, UnProjectFailsOnSingularMatricesAndPointsAtInfinity) {
    SMatrix identity = SMatrix::identity();
    SMatrix flat = SMatrix::scale(1, 1, 0);
    int viewport[4] = {0, 0, 320, 480};
    float x = 5, y = 5, z = 5;
    EXPECT_EQ(UnProjectPoint(1, 2, 0.5f, flat.data(), identity.data(), viewport, &x, &y, &z), 0);
    // w' = -z' maps window depth 0.5 (z = 0) to w = 0.
    SMatrix toInfinity = identity;
    toInfinity[11] = 1;
    toInfinity[15] = 0;
    EXPECT_EQ(UnProjectPoint(160, 240, 0.5f, identity.data(), toInfinity.data(), viewport, &x, &y, &z), 0);
    EXPECT_EQ(x, 5);
}

TEST(MatrixTest, UnProjectRefusesEmptyViewportsAndNonFiniteAnswers) {
    SMatrix identity = SMatrix::identity();
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // x comes out at 1e10 and w at 1e-30: the division overflows.
    SMatrix tinyW = identity;
    tinyW[0] = 1e-10f;
    tinyW[15] = 1e30f;
    struct Case {
        const char* what;
        int viewport[4];
        float winx, winy;
        const float* proj;
    } cases[] = {
        {"a surfaceless context's 0 x 0 viewport", {0, 0, 0, 0}, 0, 0, identity.data()},
        {"no width", {0, 0, 0, 480}, 160, 240, identity.data()},
        {"no height", {0, 0, 320, 0}, 160, 240, identity.data()},
        {"a negative width", {0, 0, -320, 480}, 160, 240, identity.data()},
        {"an infinite window point", {0, 0, 320, 480}, inf, 240, identity.data()},
        {"a NaN window point", {0, 0, 320, 480}, 160, nan, identity.data()},
        {"a w that overflows the division", {0, 0, 320, 480}, 320, 480, tinyW.data()},
    };
    for (const Case& c : cases) {
        float x = 5, y = 5, z = 5;
        EXPECT_EQ(UnProjectPoint(c.winx, c.winy, 0.5f, identity.data(), c.proj, c.viewport, &x, &y, &z), 0) << c.what;
        EXPECT_EQ((std::array{x, y, z}), (std::array{5.0f, 5.0f, 5.0f})) << c.what << ": untouched";
    }
}

TEST(CameraTest, StartsFromTheDefaults) {
    TECamera camera;
    EXPECT_EQ(camera.m_fovx, 90);
    EXPECT_FLOAT_EQ(camera.m_znear, 0.1f);
    EXPECT_EQ(camera.m_zfar, 1000);
    EXPECT_EQ(camera.m_aspectRatio, 0);
    EXPECT_EQ(camera.m_viewDir, (SVector{0, 0, -1}));
    EXPECT_EQ(camera.m_zAxis, (SVector{0, 0, 1}));
    EXPECT_EQ(camera.m_viewMatrix, SMatrix::identity());
    EXPECT_EQ(camera.m_projMatrix, SMatrix::identity());
}

TEST(CameraTest, PerspectiveKeepsItsScaledFraming) {
    struct Case {
        float fov, aspect, znear, zfar;
        float e0, e5, e10, e14;
    } cases[] = {
        {90, 1, 1, 3, 1, 1, -2, -3},
        {90, 2, 1, 3, 2, 4, -2, -3},
        // fov 60: t = tan 30; [0] = aspect / t, [5] = aspect^2 / t
        {60, 0.5f, 0.1f, 2000, 0.5f / std::tan(float(M_PI / 6)), 0.25f / std::tan(float(M_PI / 6)),
         (2000 + 0.1f) / (0.1f - 2000), 2 * 2000 * 0.1f / (0.1f - 2000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fov " << c.fov << " aspect " << c.aspect);
        TECamera camera;
        camera.perspectiveWithFov(c.fov, c.aspect, c.znear, c.zfar, false);
        const SMatrix& p = camera.m_projMatrix;
        EXPECT_NEAR(p[0], c.e0, 1e-5f);
        EXPECT_NEAR(p[5], c.e5, 1e-5f);
        EXPECT_NEAR(p[10], c.e10, 1e-5f);
        EXPECT_EQ(p[11], -1);
        EXPECT_NEAR(p[14], c.e14, 1e-4f);
        for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) EXPECT_EQ(p[i], 0) << "element " << i;
        EXPECT_EQ(camera.m_fovx, c.fov);
        EXPECT_EQ(camera.m_aspectRatio, c.aspect);
        EXPECT_EQ(camera.m_znear, c.znear);
        EXPECT_EQ(camera.m_zfar, c.zfar);
    }
}

TEST(CameraTest, RotatedPerspectiveTurnsAfterProjecting) {
    TECamera camera;
    camera.perspectiveWithFov(90, 2, 1, 3, true);
    // x' = -y_clip, y' = x_clip
    expectNear(camera.m_projMatrix, fromRows({0, -4, 0, 0,  //
                                              2, 0, 0, 0,   //
                                              0, 0, -2, -3, //
                                              0, 0, -1, 0}));
}

TEST(CameraTest, LookAtBuildsAxesAndView) {
    TECamera camera;
    SVector eye{0, 0, 5}, target{0, 0, 0}, up{0, 1, 0};
    camera.lookAtWithEye(&eye, &target, &up);
    EXPECT_EQ(camera.m_viewMatrix, SMatrix::translation(0, 0, -5));
    EXPECT_EQ(camera.m_eye, eye);
    EXPECT_EQ(camera.m_viewDir, (SVector{0, 0, -1}));

    // From the +x side looking at the origin: backward is +x, right is -z.
    SVector side{4, 0, 0};
    camera.lookAtWithEye(&side, &target, &up);
    EXPECT_EQ(camera.m_zAxis, (SVector{1, 0, 0}));
    EXPECT_EQ(camera.m_viewDir, (SVector{-1, 0, 0}));
    EXPECT_EQ(camera.m_xAxis, (SVector{0, 0, -1}));
    EXPECT_EQ(camera.m_yAxis, (SVector{0, 1, 0}));
    expectNear(camera.m_viewMatrix, fromRows({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, -4, 0, 0, 0, 1}));
}

TEST(CameraTest, MultipliesItsMatricesOntoTheCurrentOne) {
    GLRecorder recorder;
    TECamera camera;
    camera.perspectiveWithFov(90, 1, 1, 3, false);
    camera.glMultProjMatrix();
    camera.glMultViewMatrix();
    ASSERT_EQ(recorder.count(GLEntry::MultMatrixf), 2);
    EXPECT_NE(recorder.calls()[0].find("-3"), std::string::npos) << recorder.calls()[0];
}

}  // namespace
