// Currency: an exact money amount, a 64-bit integer of 1/10000 units.
// The variant type VT_CY carries the same integer.  Stored and summed amounts
// are never doubles; a double only enters through fromDouble, rounded once.
#pragma once

#include <cmath>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(int64_t raw) { return Currency(raw); }
    static constexpr Currency fromUnits(int64_t units) { return Currency(units * Scale); }

    // Rounds to the nearest 1/10000, halves away from zero.
    static Currency fromDouble(double value)
    {
        if (!std::isfinite(value) || std::fabs(value) > 9.2e14)
            throw std::out_of_range("amount out of range");
        return Currency(static_cast<int64_t>(std::llround(value * Scale)));
    }

    // Parses "-123.4567", "+1", "0.5", " 12.30 " exactly.  More than four
    // decimals are rounded half away from zero.  Empty or malformed text
    // gives no value.
    static std::optional<Currency> parse(std::string_view text)
    {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        if (text.empty())
            return std::nullopt;
        bool negative = false;
        if (text.front() == '-' || text.front() == '+') {
            negative = text.front() == '-';
            text.remove_prefix(1);
        }
        int64_t units = 0;
        int64_t fraction = 0;
        int fractionDigits = 0;
        bool roundUp = false;
        bool seenDigit = false;
        bool inFraction = false;
        for (char c : text) {
            if (c == '.' && !inFraction) {
                inFraction = true;
                continue;
            }
            if (c < '0' || c > '9')
                return std::nullopt;
            seenDigit = true;
            const int digit = c - '0';
            if (!inFraction) {
                if (units > (INT64_MAX / Scale - digit) / 10)
                    return std::nullopt;
                units = units * 10 + digit;
            } else if (fractionDigits < 4) {
                fraction = fraction * 10 + digit;
                ++fractionDigits;
            } else if (fractionDigits == 4) {
                roundUp = digit >= 5;
                ++fractionDigits;
            }
        }
        if (!seenDigit)
            return std::nullopt;
        for (int i = fractionDigits; i < 4; ++i)
            fraction *= 10;
        // The fraction can still carry the largest units past the range;
        // the most negative amount is one step further than the largest.
        const uint64_t magnitude = static_cast<uint64_t>(units) * Scale + static_cast<uint64_t>(fraction) + (roundUp ? 1 : 0);
        if (magnitude > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0))
            return std::nullopt;
        return Currency(negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude));
    }

    constexpr int64_t raw() const { return m_raw; }
    double toDouble() const { return static_cast<double>(m_raw) / Scale; }

    // Fixed-point text with the given number of decimals (0..4 exact,
    // more decimals are padded with zeros), rounded half away from zero.
    std::string toString(int decimals = 2) const
    {
        if (decimals < 0)
            decimals = 0;
        const int kept = decimals > 4 ? 4 : decimals;
        int64_t divisor = 1;
        for (int i = kept; i < 4; ++i)
            divisor *= 10;
        const bool negative = m_raw < 0;
        uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(m_raw) : static_cast<uint64_t>(m_raw);
        magnitude = (magnitude + static_cast<uint64_t>(divisor) / 2) / static_cast<uint64_t>(divisor);
        uint64_t keptScale = 1;
        for (int i = 0; i < kept; ++i)
            keptScale *= 10;
        std::string text = std::to_string(magnitude / keptScale);
        if (decimals > 0) {
            std::string frac = std::to_string(magnitude % keptScale);
            frac.insert(0, static_cast<size_t>(kept) - frac.size(), '0');
            frac.append(static_cast<size_t>(decimals - kept), '0');
            text += '.' + frac;
        }
        if (negative && magnitude != 0)
            text.insert(0, 1, '-');
        return text;
    }

    constexpr Currency operator+(Currency o) const { return Currency(m_raw + o.m_raw); }
    constexpr Currency operator-(Currency o) const { return Currency(m_raw - o.m_raw); }
    constexpr Currency operator-() const { return Currency(-m_raw); }
    constexpr Currency operator*(int64_t n) const { return Currency(m_raw * n); }
    Currency& operator+=(Currency o) { m_raw += o.m_raw; return *this; }
    Currency& operator-=(Currency o) { m_raw -= o.m_raw; return *this; }
    constexpr auto operator<=>(const Currency&) const = default;
    constexpr bool isZero() const { return m_raw == 0; }

private:
    constexpr explicit Currency(int64_t raw) : m_raw(raw) {}
    int64_t m_raw = 0;
};
