// Trigonometry in degrees, for the colour-difference formulas and the colour-value code above them.
//
// Each takes and returns a float and computes in double. The sine and cosine are exact at the right
// angles (cos 90 is 0 rather than 6e-17), so that formulas branching on a zero or a sign see the value
// the angle means.
#ifndef LUMORA_COLOR_COLORIMETRY_DEGREE_TRIG_H
#define LUMORA_COLOR_COLORIMETRY_DEGREE_TRIG_H

// Sine and cosine of degrees (x 0.017453292519943295): sin is exactly 1 at 90, 0 at 180 and -1 at 270;
// cos exactly 0 at 90, -1 at 180 and 0 at 270.
float mat_sin_deg(float degrees) noexcept;
float mat_cos_deg(float degrees) noexcept;
float mat_tan_deg(float degrees) noexcept;

// Arc cosine, arc tangent and two-argument arc tangent in degrees (x 57.29577951308232); atan2 gives
// -180..180. An argument of acos outside -1..1 gives NaN.
float mat_acos_deg(float x) noexcept;
float mat_atan_deg(float x) noexcept;
float mat_atan2_deg(float y, float x) noexcept;

// Arc cosine and arc tangent in radians, rounded to float.
float mat_acos_f(float x) noexcept;
float mat_atan_f(float x) noexcept;

#endif  // LUMORA_COLOR_COLORIMETRY_DEGREE_TRIG_H
