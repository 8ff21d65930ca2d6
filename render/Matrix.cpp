#include "render/Matrix.h"

#include <cmath>
#include <cstring>
#include <utility>

SMatrix SMatrix::identity() {
    SMatrix r;
    r[0] = r[5] = r[10] = r[15] = 1;
    return r;
}

SMatrix SMatrix::translation(float x, float y, float z) {
    SMatrix r = identity();
    r[12] = x;
    r[13] = y;
    r[14] = z;
    return r;
}

SMatrix SMatrix::scale(float x, float y, float z) {
    SMatrix r;
    r[0] = x;
    r[5] = y;
    r[10] = z;
    r[15] = 1;
    return r;
}

SMatrix SMatrix::rotationZ(double radians) {
    // Computed in double and stored as float, as the platform's transform
    // functions do: a quarter turn keeps a cosine of about 6e-17.
    float c = static_cast<float>(std::cos(radians));
    float s = static_cast<float>(std::sin(radians));
    SMatrix r = identity();
    r[0] = c;
    r[1] = s;
    r[4] = -s;
    r[5] = c;
    return r;
}

SMatrix SMatrix::ortho(float left, float right, float bottom, float top, float near, float far) {
    SMatrix r;
    r[0] = 2 / (right - left);
    r[5] = 2 / (top - bottom);
    r[10] = -2 / (far - near);
    r[12] = -(right + left) / (right - left);
    r[13] = -(top + bottom) / (top - bottom);
    r[14] = -(far + near) / (far - near);
    r[15] = 1;
    return r;
}

void MultiplyMatrix4x4(float out[16], const float a[16], const float b[16]) {
    float product[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            product[c * 4 + r] = sum;
        }
    std::memcpy(out, product, sizeof product);
}

SMatrix operator*(const SMatrix& a, const SMatrix& b) {
    SMatrix out;
    MultiplyMatrix4x4(out.data(), a.data(), b.data());
    return out;
}

int InvertMatrix4x4(const float m[16], float out[16]) {
    // Gauss-Jordan on [m | I], one row of m per line.
    float rows[4][8];
    float* r[4] = {rows[0], rows[1], rows[2], rows[3]};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            rows[i][j] = m[j * 4 + i];
            rows[i][4 + j] = i == j ? 1.0f : 0.0f;
        }

    for (int p = 0; p < 3; ++p) {
        // Bottom-up pairwise swaps lift the largest entry of column p to row
        // p; on a tie the upper row stays.
        for (int i = 3; i > p; --i)
            if (std::fabs(r[i][p]) > std::fabs(r[i - 1][p])) std::swap(r[i], r[i - 1]);
        if (r[p][p] == 0) return 0;
        for (int i = p + 1; i < 4; ++i) {
            float factor = r[i][p] / r[p][p];
            for (int j = p + 1; j < 8; ++j) r[i][j] -= factor * r[p][j];
            r[i][p] = 0;
        }
    }
    if (r[3][3] == 0) return 0;

    for (int i = 3; i >= 0; --i) {
        for (int k = i + 1; k < 4; ++k) {
            float factor = r[i][k];
            for (int j = 4; j < 8; ++j) r[i][j] -= factor * r[k][j];
        }
        float s = 1.0f / r[i][i];
        for (int j = 4; j < 8; ++j) r[i][j] *= s;
    }

    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[j * 4 + i] = r[i][4 + j];
    return 1;
}

namespace {

// The inverse in double precision; false when the matrix is singular.
bool invertDouble(const double m[16], double out[16]) {
    double rows[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            rows[i][j] = m[j * 4 + i];
            rows[i][4 + j] = i == j ? 1 : 0;
        }
    for (int p = 0; p < 4; ++p) {
        int best = p;
        for (int i = p + 1; i < 4; ++i)
            if (std::fabs(rows[i][p]) > std::fabs(rows[best][p])) best = i;
        if (rows[best][p] == 0) return false;
        if (best != p) std::swap(rows[best], rows[p]);
        const double s = 1.0 / rows[p][p];
        for (int j = 0; j < 8; ++j) rows[p][j] *= s;
        for (int i = 0; i < 4; ++i) {
            if (i == p) continue;
            const double f = rows[i][p];
            for (int j = 0; j < 8; ++j) rows[i][j] -= f * rows[p][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[j * 4 + i] = rows[i][4 + j];
    return true;
}

}  // namespace

int UnProjectPoint(float winx, float winy, float winz, const float model[16], const float proj[16],
                   const int viewport[4], float* objx, float* objy, float* objz) {
    // A context without a surface starts with a 0 x 0 viewport: no point maps
    // into it, and dividing by its size would answer with infinities.
    if (viewport[2] <= 0 || viewport[3] <= 0) return 0;
    // In double: with a near plane 20000 times closer than the far one, the
    // float inverse is off by several hundredths of a point on the plane.
    double combined[16], inverse[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += static_cast<double>(proj[k * 4 + r]) * model[c * 4 + k];
            combined[c * 4 + r] = sum;
        }
    if (!invertDouble(combined, inverse)) return 0;

    const double v[4] = {(winx - static_cast<double>(viewport[0])) * 2 / viewport[2] - 1,
                         (winy - static_cast<double>(viewport[1])) * 2 / viewport[3] - 1, 2.0 * winz - 1, 1};
    double o[4];
    for (int r = 0; r < 4; ++r) {
        double sum = 0;
        for (int k = 0; k < 4; ++k) sum += inverse[k * 4 + r] * v[k];
        o[r] = sum;
    }
    if (o[3] == 0) return 0;
    const double x = o[0] / o[3], y = o[1] / o[3], z = o[2] / o[3];
    // Matrices or window points that are not finite, or a w so small that the
    // division overflows a float, give no point either.
    const float fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
    if (!std::isfinite(fx) || !std::isfinite(fy) || !std::isfinite(fz)) return 0;
    *objx = fx;
    *objy = fy;
    *objz = fz;
    return 1;
}
