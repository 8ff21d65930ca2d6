#pragma once
// 4x4 matrices as sixteen floats in column-major order (element [c * 4 + r]),
// the layout glLoadMatrixf and glMultMatrixf take.

#include <array>
#include <cstddef>

struct SMatrix {
    std::array<float, 16> m{};

    float& operator[](int i) { return m[static_cast<std::size_t>(i)]; }
    float operator[](int i) const { return m[static_cast<std::size_t>(i)]; }
    float* data() { return m.data(); }
    const float* data() const { return m.data(); }
    friend bool operator==(const SMatrix&, const SMatrix&) = default;

    static SMatrix identity();
    static SMatrix translation(float x, float y, float z);
    static SMatrix scale(float x, float y, float z);
    // Rotation by `radians` about the z axis (counter-clockwise seen from +z).
    static SMatrix rotationZ(double radians);
    // glOrtho's matrix.
    static SMatrix ortho(float left, float right, float bottom, float top, float near, float far);
};

// out = a x b (b applies to points first). Every input is read before out is
// written, so out may be a or b.
void MultiplyMatrix4x4(float out[16], const float a[16], const float b[16]);
SMatrix operator*(const SMatrix& a, const SMatrix& b);

// 1 and out = the inverse of m; 0 with out untouched when m is singular.
int InvertMatrix4x4(const float m[16], float out[16]);

// Window coordinates back to object space through model-view, projection and
// viewport (x, y, width, height). 1 with the point, 0 when the combined matrix
// is singular or the point lies at infinity.
int UnProjectPoint(float winx, float winy, float winz, const float model[16], const float proj[16],
                   const int viewport[4], float* objx, float* objy, float* objz);
