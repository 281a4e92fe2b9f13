#pragma once
#include <QtGlobal>
#include <cmath>

namespace platform {

// Rounds to the nearest whole number, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline double RoundHalfEvenD(double value)
{
    return std::nearbyint(value); // the default floating-point mode rounds half to even
}

inline qint64 RoundHalfEven(double value)
{
    return qint64(RoundHalfEvenD(value));
}

constexpr int TwipsPerPixel = 15;

// Window geometry is kept in twips; the window system takes pixels.
inline int TwipsToPixels(qint64 twips)
{
    return int(RoundHalfEven(double(twips) / TwipsPerPixel));
}

inline qint64 PixelsToTwips(int pixels)
{
    return qint64(pixels) * TwipsPerPixel;
}

} // namespace platform
