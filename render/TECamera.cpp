#include "render/TECamera.h"

#include <cmath>

#include "platform/GL.h"

namespace {

SVector normalize(SVector v) {
    float s = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x * s, v.y * s, v.z * s};
}

SVector cross(SVector a, SVector b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(SVector a, SVector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

TECamera::TECamera() = default;

void TECamera::perspectiveWithFov(float fov, float aspect, float znear, float zfar, bool rotate) {
    float t = std::tan(static_cast<float>(fov / 180.0 * M_PI * 0.5));
    float a = std::atan((1 / aspect) / (1 / t));
    float f = 1 / std::tan((a + a) * 0.5f);

    SMatrix p;
    p[0] = f;
    p[5] = f / (1 / aspect);
    p[10] = (zfar + znear) / (znear - zfar);
    p[11] = -1;
    p[14] = 2 * zfar * znear / (znear - zfar);
    m_projMatrix = rotate ? SMatrix::rotationZ(M_PI / 2) * p : p;

    m_fovx = fov;
    m_aspectRatio = aspect;
    m_znear = znear;
    m_zfar = zfar;
}

void TECamera::lookAtWithEye(const SVector* eye, const SVector* target, const SVector* up) {
    SVector e = *eye;
    m_eye = e;
    SVector z = normalize({e.x - target->x, e.y - target->y, e.z - target->z});
    m_zAxis = z;
    m_viewDir = {-z.x, -z.y, -z.z};
    SVector x = normalize(cross(*up, z));
    m_xAxis = x;
    SVector y = normalize(cross(z, x));
    m_yAxis = y;

    SMatrix& v = m_viewMatrix;
    v[0] = x.x, v[4] = x.y, v[8] = x.z, v[12] = -dot(x, e);
    v[1] = y.x, v[5] = y.y, v[9] = y.z, v[13] = -dot(y, e);
    v[2] = z.x, v[6] = z.y, v[10] = z.z, v[14] = -dot(z, e);
}

void TECamera::glMultProjMatrix() const { gl::MultMatrixf(m_projMatrix.data()); }

void TECamera::glMultViewMatrix() const { gl::MultMatrixf(m_viewMatrix.data()); }
