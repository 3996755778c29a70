/*
 * Converts colours between sRGB, linear RGB, XYZ, L* and CAM16, and finds the sRGB colour for a
 * wanted hue, chroma and tone. Forward, a colour is linearized, taken to XYZ and then measured
 * under a set of viewing conditions. Backward, CAM16 values return to linear RGB without clipping,
 * and solveHct bisects over that step, first for lightness and then, if sRGB cannot hold the
 * colour, for chroma. The only shared state is the standard viewing conditions, built once and
 * constant afterwards.
 */
#include "morvane_color_science.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace morvane::MorvaneColorScience {

namespace {

using Mat3 = std::array<Vec3, 3>;

// The middle row holds the luminance weights; they sum to 1, so white (100, 100, 100) has Y = 100
// and a grey's Y equals its channel value.
constexpr Mat3 srgbToXyz{{{0.41233895, 0.35762064, 0.18051042},
                          {0.2126, 0.7152, 0.0722},
                          {0.01932141, 0.11916382, 0.95034478}}};
constexpr Mat3 xyzToSrgb{{{3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
                          {-0.9691452513005321, 1.8758853451067872, 0.041551750729546094},
                          {0.05562093689691305, -0.20395524564742123, 1.0571799111220335}}};
// CAM16's cone space.
constexpr Mat3 xyzToCam16Rgb{{{0.401288, 0.650173, -0.051461},
                              {-0.250268, 1.204414, 0.045854},
                              {-0.002079, 0.048952, 0.953127}}};
constexpr Mat3 cam16RgbToXyz{{{1.8620678, -1.0112547, 0.14918678},
                              {0.38752654, 0.62144744, -0.00897398},
                              {-0.01584150, -0.03412294, 1.0499644}}};

Vec3 times(const Mat3 &m, const Vec3 &v)
{
    Vec3 out{};
    for (int r = 0; r < 3; ++r)
        out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    return out;
}

double signum(double v)
{
    return v < 0 ? -1.0 : (v > 0 ? 1.0 : 0.0);
}
double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// The cube root and the straight piece meet at this threshold: labKappa times labEpsilon is 8, and
// (8 + 16) / 116 equals 6/29, the cube root of labEpsilon.
constexpr double labEpsilon = 216.0 / 24389.0;
constexpr double labKappa = 24389.0 / 27.0;

double labF(double t)
{
    return t > labEpsilon ? std::cbrt(t) : (labKappa * t + 16.0) / 116.0;
}

double labInvF(double ft)
{
    // Testing the cube applies the same threshold as labF, so both functions change branch at the
    // same colour.
    const double ft3 = ft * ft * ft;
    return ft3 > labEpsilon ? ft3 : (116.0 * ft - 16.0) / labKappa;
}

// Multiply by this to turn radians into degrees, divide to go back.
constexpr double degrees = 180.0 / std::numbers::pi;

} // namespace

double sanitizeDegrees(double d)
{
    // fmod keeps the sign of its input, so -30 stays -30 and needs the added turn to become 330;
    // 750 becomes 30.
    d = std::fmod(d, 360.0);
    if (d < 0)
        d += 360.0;
    return d;
}

double linearized(int channel8)
{
    const double n = channel8 / 255.0;
    // Channel 10 (0.0392) is the last on the straight piece and gives about 0.30; 11 is the first
    // to use the power curve.
    return (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4)) * 100.0;
}

int delinearized(double linear)
{
    const double n = linear / 100.0;
    // Negative input takes the straight piece, so pow never gets a negative base; the clamp below
    // then makes it 0, as it makes 120 into 255.
    const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
    return std::clamp(static_cast<int>(std::round(d * 255.0)), 0, 255);
}

Vec3 linearRgbFromArgb(MorvaneArgb argb)
{
    return {linearized((argb >> 16) & 0xFF), linearized((argb >> 8) & 0xFF),
            linearized(argb & 0xFF)};
}

MorvaneArgb argbFromLinearRgb(const Vec3 &linear)
{
    // Alpha is not carried through linear RGB, so the result is opaque whatever the source
    // colour's alpha was.
    return 0xFF000000u | (MorvaneArgb(delinearized(linear[0])) << 16) |
           (MorvaneArgb(delinearized(linear[1])) << 8) | MorvaneArgb(delinearized(linear[2]));
}

Vec3 xyzFromArgb(MorvaneArgb argb)
{
    return times(srgbToXyz, linearRgbFromArgb(argb));
}
MorvaneArgb argbFromXyz(const Vec3 &xyz)
{
    return argbFromLinearRgb(times(xyzToSrgb, xyz));
}

double yFromLstar(double lstar)
{
    // L* 50 gives (50 + 16) / 116 = 0.569, whose cube is 0.184, so Y is about 18.42.
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}
double lstarFromY(double y)
{
    return 116.0 * labF(y / 100.0) - 16.0;
}
double lstarFromArgb(MorvaneArgb argb)
{
    return lstarFromY(xyzFromArgb(argb)[1]);
}

MorvaneArgb argbFromLstar(double lstar)
{
    // One channel value serves all three, since a grey's linear channels equal its Y. L* 50 gives
    // 119, hence 0xFF777777; a lightness outside 0..100 ends as black or white through the clamp.
    const MorvaneArgb c = MorvaneArgb(delinearized(yFromLstar(lstar)));
    return 0xFF000000u | (c << 16) | (c << 8) | c;
}

ViewingConditions ViewingConditions::make(const Vec3 &whitePoint, double adaptingLuminance,
                                          double backgroundLstar, double surround,
                                          bool discountingIlluminant)
{
    ViewingConditions vc{};
    const Vec3 rgbW = times(xyzToCam16Rgb, whitePoint);
    const double f = 0.8 + surround / 10.0;
    // A surround of 0 to 2 puts f between 0.8 and 1.0, with the two pieces joining at 0.9; the
    // standard surround of 2 gives f = 1 and c = 0.69.
    vc.c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    double d = discountingIlluminant
                   ? 1.0
                   : f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    vc.nc = f;
    // Blends between no adaptation (d = 0, gain 1) and full adaptation (d = 1), where the gain
    // brings the white's cone response to exactly 100.
    for (int i = 0; i < 3; ++i)
        vc.rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    vc.flRoot = std::pow(vc.fl, 0.25);
    vc.n = yFromLstar(backgroundLstar) / whitePoint[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;
    Vec3 rgbA{};
    for (int i = 0; i < 3; ++i) {
        const double factor = std::pow(vc.fl * vc.rgbD[i] * rgbW[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    // The white's achromatic response uses the weights of p2 in fromXyz, so the white point itself
    // comes out with J = 100. It needs rgbD, fl and nbb, which must be set before it.
    vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
    return vc;
}

const ViewingConditions &ViewingConditions::standard()
{
    // Built on first use and shared by later calls. The adapting luminance works out at about
    // 11.73.
    static const ViewingConditions vc =
        make(whitePointD65, 200.0 / std::numbers::pi * yFromLstar(50.0) / 100.0, 50.0, 2.0, false);
    return vc;
}

Cam16 Cam16::fromArgb(MorvaneArgb argb, const ViewingConditions &vc)
{
    return fromXyz(xyzFromArgb(argb), vc);
}

Cam16 Cam16::fromXyz(const Vec3 &xyz, const ViewingConditions &vc)
{
    const Vec3 rgbC = times(xyzToCam16Rgb, xyz);
    Vec3 rgbA{};
    for (int i = 0; i < 3; ++i) {
        const double rD = vc.rgbD[i] * rgbC[i];
        // The power is taken of the magnitude and the sign put back afterwards, because a negative
        // base with a fractional exponent would give NaN. The quotient keeps the response below
        // 400, which the inverse relies on.
        const double af = std::pow(vc.fl * std::abs(rD) / 100.0, 0.42);
        rgbA[i] = signum(rD) * 400.0 * af / (af + 27.13);
    }
    const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
    const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
    const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
    const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;
    Cam16 cam;
    cam.hue = sanitizeDegrees(std::atan2(b, a) * degrees);
    const double ac = p2 * vc.nbb;
    cam.j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    cam.q = 4.0 / vc.c * std::sqrt(cam.j / 100.0) * (vc.aw + 4.0) * vc.flRoot;
    // The cosine repeats every full turn, so this shift leaves eHue unchanged, and
    // linearRgbFromJch can use the plain hue.
    const double huePrime = cam.hue < 20.14 ? cam.hue + 360.0 : cam.hue;
    const double eHue = 0.25 * (std::cos(huePrime / degrees + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // The 0.305 keeps the divisor above zero for black, where a, b and u are all 0 and the chroma
    // comes out as 0.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    cam.chroma = alpha * std::sqrt(cam.j / 100.0);
    cam.m = cam.chroma * vc.flRoot;
    cam.s = 50.0 * std::sqrt(alpha * vc.c / (vc.aw + 4.0));
    // The last three fields are the coordinates that distance() compares; J = 100 stays 100 here,
    // while colourfulness is compressed by a logarithm.
    cam.jstar = (1.0 + 100.0 * 0.007) * cam.j / (1.0 + 0.007 * cam.j);
    const double mstar = std::log1p(0.0228 * cam.m) / 0.0228;
    cam.astar = mstar * std::cos(cam.hue / degrees);
    cam.bstar = mstar * std::sin(cam.hue / degrees);
    return cam;
}

Vec3 Cam16::linearRgbFromJch(double j, double chroma, double hue, const ViewingConditions &vc)
{
    // Black would divide by zero here, so it is treated like a colour without chroma.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
    const double hRad = hue / degrees;
    const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hSin = std::sin(hRad);
    const double hCos = std::cos(hRad);
    // Solves fromXyz's formula for t backwards to get a and b along the hue's direction. With t =
    // 0 both are 0 and the result is a grey.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    const Vec3 rgbA{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                    (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                    (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Vec3 rgbF{};
    for (int i = 0; i < 3; ++i) {
        // Undoes the compression in fromXyz. A magnitude above 400 makes the quotient negative,
        // and the maximum turns it into 0 before the fractional power.
        const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400.0 - std::abs(rgbA[i])));
        const double rC = signum(rgbA[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42);
        rgbF[i] = rC / vc.rgbD[i];
    }
    return times(xyzToSrgb, times(cam16RgbToXyz, rgbF));
}

double Cam16::distance(const Cam16 &other) const
{
    // The result means something only if both colours were measured under the same viewing
    // conditions.
    const double dj = jstar - other.jstar;
    const double da = astar - other.astar;
    const double db = bstar - other.bstar;
    return 1.41 * std::pow(std::sqrt(dj * dj + da * da + db * db), 0.63);
}

Hct Hct::fromArgb(MorvaneArgb argb)
{
    const Cam16 cam = Cam16::fromArgb(argb);
    // The tone is L* and not CAM16's J, and argb is kept as given, alpha included.
    return Hct{cam.hue, cam.chroma, lstarFromArgb(argb), argb};
}

namespace {

double yOf(const Vec3 &linear)
{
    // The weights must match the middle row of srgbToXyz, as solveHct compares this value with a Y
    // from yFromLstar.
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
}

bool inGamut(const Vec3 &linear)
{
    // The slack keeps colours on the edge of sRGB from being refused over rounding errors;
    // solveHct clamps it away at the end. NaN and infinity count as outside.
    constexpr double slack = 1e-7;
    return std::all_of(linear.begin(), linear.end(), [](double v) {
        return std::isfinite(v) && v >= -slack && v <= 100.0 + slack;
    });
}

// The linear RGB of hue and chroma at luminance y: J is found by bisection, as luminance
// grows with J at a fixed hue and chroma.
Vec3 atLuminance(double hue, double chroma, double y)
{
    double low = 0.0;
    double high = 150.0;
    Vec3 linear{};
    for (int i = 0; i < 60; ++i) {
        const double j = (low + high) / 2.0;
        linear = Cam16::linearRgbFromJch(j, chroma, hue);
        const double found = yOf(linear);
        // A luminance that is not finite is handled as too dark, which moves the search to a
        // higher J.
        if (!std::isfinite(found) || found < y)
            low = j;
        else
            high = j;
        // Halving a range of 150 gets below 1e-9 in the 38th round, so the limit of 60 is only a
        // cap.
        if (high - low < 1e-9)
            break;
    }
    return linear;
}

} // namespace

MorvaneArgb solveHct(double hue, double chroma, double tone)
{
    // Without chroma, or at either end of the tone range, hue has no effect, so a grey is returned
    // without any search.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return argbFromLstar(tone);
    hue = sanitizeDegrees(hue);
    const double y = yFromLstar(tone);
    Vec3 best = atLuminance(hue, chroma, y);
    if (!inGamut(best)) {
        // sRGB holds less chroma at this hue and tone: the most it holds, found by bisection
        // between the grey (always inside) and the chroma asked for.
        double low = 0.0;
        double high = chroma;
        // Starting from the grey leaves a usable colour in `best` even if no candidate with chroma
        // passes.
        best = atLuminance(hue, 0.0, y);
        // Each round runs a full search for J. For a chroma of 200 the range falls to 1e-6 after
        // 28 rounds. `best` takes only candidates inside sRGB, so it matches `low` and never
        // `high`.
        for (int i = 0; i < 40 && high - low > 1e-6; ++i) {
            const double mid = (low + high) / 2.0;
            const Vec3 candidate = atLuminance(hue, mid, y);
            if (inGamut(candidate)) {
                low = mid;
                best = candidate;
            } else {
                high = mid;
            }
        }
    }
    for (double &v : best)
        v = std::clamp(v, 0.0, 100.0);
    return argbFromLinearRgb(best);
}

Hct Hct::from(double hue, double chroma, double tone)
{
    // The solved colour is measured again, so the fields describe the rounded 8-bit result: chroma
    // can be well below the one asked for, and hue and tone can differ slightly.
    return fromArgb(solveHct(hue, chroma, tone));
}

} // namespace morvane::MorvaneColorScience
