#pragma once
// A perspective camera for the few places that draw in true 3D (the item
// viewer and the main menu): a projection, a look-at view, and the calls that
// multiply them onto the current GL matrix.

#include "engine/Utility.h"
#include "platform/Object.h"
#include "render/Matrix.h"

class TECamera : public Object {
public:
    TECamera();

    // Note the x and y scales: both are `aspect` times those of the usual
    // perspective matrix. The game's 3D content is framed with exactly this.
    // rotate: the projection is then turned a quarter turn about z.
    void perspectiveWithFov(float fov, float aspect, float znear, float zfar, bool rotate);
    // Unguarded against a zero-length view or up vector; callers pass fixed ones.
    void lookAtWithEye(const SVector* eye, const SVector* target, const SVector* up);

    void glMultProjMatrix() const;
    void glMultViewMatrix() const;

    float m_fovx = 90, m_znear = 0.1f, m_zfar = 1000, m_aspectRatio = 0;
    SVector m_eye{0, 0, 0};
    SVector m_xAxis{1, 0, 0}, m_yAxis{0, 1, 0}, m_zAxis{0, 0, 1};
    SVector m_viewDir{0, 0, -1};
    SMatrix m_viewMatrix = SMatrix::identity();
    SMatrix m_projMatrix = SMatrix::identity();
};
