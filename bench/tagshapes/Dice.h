#pragma once
// The draws of a composition, from its seed and index alone.
#include <QtGlobal>

#include <cmath>
#include <random>

namespace tagshapes {

class Dice
{
public:
    explicit Dice(quint64 seed) : m_g(seed) {}

    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_g) < p; }
    qint64 Between(qint64 lo, qint64 hi) { return std::uniform_int_distribution<qint64>(lo, qMax(lo, hi))(m_g); }
    // spread evenly over the orders of magnitude: as many small values as large ones
    qint64 LogBetween(qint64 lo, qint64 hi)
    {
        lo = qMax<qint64>(lo, 1);
        hi = qMax(lo, hi);
        const double x = std::uniform_real_distribution<double>(std::log(double(lo)), std::log(double(hi) + 1))(m_g);
        return qBound(lo, qint64(std::exp(x)), hi);
    }
    int Pick(int n) { return int(Between(0, n - 1)); }
    template <typename T> T Of(std::initializer_list<T> values) { return values.begin()[Pick(int(values.size()))]; }
    quint64 Next() { return m_g(); }

private:
    std::mt19937_64 m_g;
};

} // namespace tagshapes
