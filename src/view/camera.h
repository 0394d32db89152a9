// The observer's pinhole camera and the plane-to-picture homography.
//
// Frame: x, y horizontal, z up, the water surface the plane z = 0 (the engine's frame).
// The camera sits at the eye E and looks along the unit vector f. Its right-hand axis is
// r = (f x z) / |f x z| and its up axis u = r x f; looking straight down (f = -z), where
// f x z vanishes, r = +y and u = -x, so that the picture is laid out as the plan view is
// (rows along +x, columns along +y).
//
// Picture coordinates: a continuous row coordinate U (down) and column coordinate V (to
// the right); pixel (row, column) covers row <= U < row + 1 and column <= V < column + 1,
// as in mode P. With W x Hp pixels and the horizontal field of view phi, the focal length
// in pixels is F = (W / 2) / tan(phi / 2), and the camera-frame point (a, b, c) = (r.d,
// u.d, f.d) of d = P - E lies at
//     U = Hp/2 - F b / c,   V = W/2 + F a / c   (c > 0: in front of the camera).
// For a point P = (x, y, 0) of the water surface, d = A (x, y, 1) with
//     A = [[1, 0, -Ex], [0, 1, -Ey], [0, 0, -Ez]],
// so (U w, V w, w) = H (x, y, 1) with the homography
//     H = K R A,   R = [r; u; f] (rows),   K = [[0, -F, Hp/2], [F, 0, W/2], [0, 0, 1]],
// and w = f.d. Its inverse G = H^-1 maps (U, V, 1) back to the plane. The horizon, the
// image of the plane's points at infinity (x, y, 0), is the line H (x, y, 0).
#pragma once

#include <array>

#include "view/view_scene.h"

using Matrix3 = std::array<std::array<double, 3>, 3>;

struct Camera {
    Vec3 eye;
    Vec3 forward, right, up;  // unit vectors
    double focal = 0;         // F, pixels
    int width = 0, height = 0;
};

// The camera of the eye at `eye` looking along `direction` (need not be unit) with the
// horizontal field of view `fov` (radians) and a picture of width x height pixels.
Camera Make_Camera(const Vec3& eye, const Vec3& direction, double fov, int width, int height);

// The scene's camera: the direction towards camera.lookAt (a point on the water) or
// camera.direction.
Camera Scene_Camera(const ViewScene& scene);

Matrix3 Plane_To_Picture(const Camera& camera);  // H
Matrix3 Invert(const Matrix3& m);                // G = H^-1 (m must be invertible)

// (U, V) of the homogeneous point m (x, y, w): (m1 / m3, m2 / m3).
struct PicturePoint {
    double row = 0, column = 0;
    bool inFront = false;  // the point lies in front of the camera (w > 0)
};
PicturePoint Apply(const Matrix3& h, double x, double y, double w = 1);

// The unit direction of the ray from the eye through the picture point (U, V).
Vec3 Ray_Direction(const Camera& camera, double row, double column);

// Where the view ray (unit, pointing down) from the eye meets the water surface.
struct SurfaceHit {
    double x = 0, y = 0;
};
SurfaceHit Surface_Point(const Camera& camera, const Vec3& ray);
