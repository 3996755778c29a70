#pragma once

#include <QtGlobal>

#include <array>

namespace morvane {

/// An sRGB colour as 0xAARRGGBB.
using MorvaneArgb = quint32;

/// Colour spaces and appearance model behind the generated colour schemes: sRGB, linear RGB
/// (0..100), CIE XYZ (D65, Y 0..100), CIE L*, CAM16 and HCT.
namespace MorvaneColorScience {

using Vec3 = std::array<double, 3>;

/// The D65 white point, Y = 100.
constexpr Vec3 whitePointD65{95.047, 100.0, 108.883};

double linearized(int channel8); ///< 0..255 to 0..100
int delinearized(double linear); ///< 0..100 to 0..255, rounded and clamped
Vec3 linearRgbFromArgb(MorvaneArgb argb);
MorvaneArgb argbFromLinearRgb(const Vec3 &linear);
Vec3 xyzFromArgb(MorvaneArgb argb);
MorvaneArgb argbFromXyz(const Vec3 &xyz);

double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(MorvaneArgb argb);
/// The grey of that lightness.
MorvaneArgb argbFromLstar(double lstar);

/// The CAM16 viewing conditions of the colour system: D65 white, adapting luminance of a
/// mid-grey L* 50 surround at 200 lux, average surround, illuminant not discounted.
struct ViewingConditions
{
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    Vec3 rgbD;

    static const ViewingConditions &standard();
    static ViewingConditions make(const Vec3 &whitePoint, double adaptingLuminance,
                                  double backgroundLstar, double surround,
                                  bool discountingIlluminant);
};

/// A colour in CAM16 (hue in degrees, chroma, lightness J and the UCS coordinates).
struct Cam16
{
    double hue = 0;
    double chroma = 0;
    double j = 0;
    double q = 0;
    double m = 0;
    double s = 0;
    double jstar = 0;
    double astar = 0;
    double bstar = 0;

    static Cam16 fromArgb(MorvaneArgb argb,
                          const ViewingConditions &vc = ViewingConditions::standard());
    static Cam16 fromXyz(const Vec3 &xyz,
                         const ViewingConditions &vc = ViewingConditions::standard());
    /// Linear RGB (unclipped) of the colour with this J, chroma and hue.
    static Vec3 linearRgbFromJch(double j, double chroma, double hue,
                                 const ViewingConditions &vc = ViewingConditions::standard());
    [[nodiscard]] double distance(const Cam16 &other) const;
};

/// Hue and chroma of CAM16 with L* as tone.
struct Hct
{
    double hue = 0;
    double chroma = 0;
    double tone = 0;
    MorvaneArgb argb = 0xFF000000;

    static Hct fromArgb(MorvaneArgb argb);
    /// The colour of that hue and tone with the chroma asked for, or the highest chroma sRGB
    /// holds at that hue and tone when it holds less.
    static Hct from(double hue, double chroma, double tone);
};

/// `Hct::from(...).argb`.
MorvaneArgb solveHct(double hue, double chroma, double tone);

double sanitizeDegrees(double degrees);

/// The colours of one hue and chroma at every tone.
class TonalPalette
{
public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma) : _hue(hue), _chroma(chroma) {}
    [[nodiscard]] MorvaneArgb tone(double t) const { return solveHct(_hue, _chroma, t); }
    [[nodiscard]] double hue() const { return _hue; }
    [[nodiscard]] double chroma() const { return _chroma; }

private:
    double _hue = 0;
    double _chroma = 0;
};

} // namespace MorvaneColorScience

} // namespace morvane
