// The pinhole camera and its homography (conventions in camera.h).
#include "view/camera.h"

#include <cmath>

namespace {

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Unit(const Vec3& a) {
    const double n = std::sqrt(Dot(a, a));
    return {a.x / n, a.y / n, a.z / n};
}

}  // namespace

Camera Make_Camera(const Vec3& eye, const Vec3& direction, double fov, int width, int height) {
    Camera c;
    c.eye = eye;
    c.forward = Unit(direction);
    const Vec3 side = Cross(c.forward, {0, 0, 1});
    // Straight down (or up): the plan view's layout, rows along +x and columns along +y.
    c.right = std::sqrt(Dot(side, side)) < 1e-12 ? Vec3{0, 1, 0} : Unit(side);
    c.up = Cross(c.right, c.forward);
    c.width = width;
    c.height = height;
    c.focal = (width / 2.0) / std::tan(fov / 2);
    return c;
}

Camera Scene_Camera(const ViewScene& s) {
    Vec3 direction;
    if (s.lookAt)
        direction = {(*s.lookAt)[0] - s.eye.x, (*s.lookAt)[1] - s.eye.y, -s.eye.z};
    else
        direction = *s.direction;
    return Make_Camera(s.eye, direction, s.fieldOfView, s.width, s.height);
}

Matrix3 Plane_To_Picture(const Camera& c) {
    // Rows of K R: the camera-frame combinations that give U w, V w and w.
    const double halfRows = c.height / 2.0, halfColumns = c.width / 2.0;
    const Vec3 rowAxis{halfRows * c.forward.x - c.focal * c.up.x,
                       halfRows * c.forward.y - c.focal * c.up.y,
                       halfRows * c.forward.z - c.focal * c.up.z};
    const Vec3 columnAxis{halfColumns * c.forward.x + c.focal * c.right.x,
                          halfColumns * c.forward.y + c.focal * c.right.y,
                          halfColumns * c.forward.z + c.focal * c.right.z};
    Matrix3 h{};
    // Row a of K R times A: (a_x, a_y, -(a . E)).
    const Vec3 rows[3] = {rowAxis, columnAxis, c.forward};
    for (int i = 0; i < 3; ++i) {
        const Vec3& a = rows[i];
        h[static_cast<std::size_t>(i)] = {a.x, a.y, -Dot(a, c.eye)};
    }
    return h;
}

Matrix3 Invert(const Matrix3& m) {
    const double a = m[0][0], b = m[0][1], c = m[0][2];
    const double d = m[1][0], e = m[1][1], f = m[1][2];
    const double g = m[2][0], h = m[2][1], i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {{{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
             {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
             {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}}};
}

PicturePoint Apply(const Matrix3& h, double x, double y, double w) {
    const double p0 = h[0][0] * x + h[0][1] * y + h[0][2] * w;
    const double p1 = h[1][0] * x + h[1][1] * y + h[1][2] * w;
    const double p2 = h[2][0] * x + h[2][1] * y + h[2][2] * w;
    return {p0 / p2, p1 / p2, p2 > 0};
}

Vec3 Ray_Direction(const Camera& c, double row, double column) {
    const double a = (column - c.width / 2.0) / c.focal;
    const double b = -(row - c.height / 2.0) / c.focal;
    return Unit({c.forward.x + a * c.right.x + b * c.up.x, c.forward.y + a * c.right.y + b * c.up.y,
                 c.forward.z + a * c.right.z + b * c.up.z});
}

SurfaceHit Surface_Point(const Camera& c, const Vec3& ray) {
    const double t = -c.eye.z / ray.z;
    return {c.eye.x + t * ray.x, c.eye.y + t * ray.y};
}
