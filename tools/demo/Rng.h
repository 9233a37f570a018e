#pragma once

#include <QtGlobal>

#include <array>
#include <utility>
#include <vector>

namespace demo {

// xoshiro256** seeded through splitmix64. Every step draws from its own stream so that changing one
// step leaves the others' data as it was. Two draws in one expression must combine symmetrically (min,
// max, product): the order in which C++ evaluates operands is unspecified.
class Rng {
public:
    Rng(quint64 seed, quint64 stream) {
        quint64 x = seed ^ (stream * 0xD1B54A32D192ED03ull);
        for (auto& s : m_s)
            s = splitmix(x);
    }

    quint64 next() {
        const quint64 result = rotl(m_s[1] * 5, 7) * 9;
        const quint64 t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = rotl(m_s[3], 45);
        return result;
    }

    // [0, n) by multiply and shift: the same on every platform, unlike the standard distributions.
    quint32 below(quint32 n) { return quint32(((next() >> 32) * n) >> 32); }
    int between(int lo, int hi) { return lo + int(below(quint32(hi - lo + 1))); }
    bool percent(int p) { return below(100) < quint32(p); }
    bool perMille(int p) { return below(1000) < quint32(p); }

    template <typename T> const T& pick(const std::vector<T>& v) { return v[below(quint32(v.size()))]; }
    template <typename T, size_t N> const T& pick(const std::array<T, N>& v) { return v[below(quint32(N))]; }

    template <typename T> void shuffle(std::vector<T>& v) {
        for (size_t i = v.size(); i > 1; --i)
            std::swap(v[i - 1], v[below(quint32(i))]);
    }

private:
    static quint64 rotl(quint64 x, int k) { return (x << k) | (x >> (64 - k)); }
    static quint64 splitmix(quint64& x) {
        quint64 z = (x += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    quint64 m_s[4];
};

} // namespace demo
