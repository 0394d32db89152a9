// The values a number of a scene may take, as the reader that checks it states them: its
// bounds, the words of its rule in a problem line ("expected a depth above 0, found -1")
// and its unit. The readers check their numbers with these, and lakelight-explore shows
// them beside its controls, so that the two cannot disagree.
#pragma once

#include <cmath>
#include <limits>

struct ValueRange {
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    bool lowIncluded = true, highIncluded = true;
    // What the problem line says after "expected ": "an elevation above 0, at most 90".
    const char* rule = "";
    const char* unit = "";  // "degrees", "mg m⁻³"; empty for a plain number

    // Whether a finite value lies within the bounds (a value that is not finite never does).
    bool Holds(double value) const {
        if (!std::isfinite(value)) return false;
        const bool aboveLow = lowIncluded ? value >= low : value > low;
        const bool belowHigh = highIncluded ? value <= high : value < high;
        return aboveLow && belowHigh;
    }
};

// Ranges of the shapes that recur: above 0, at least 0.
inline constexpr double noBound = std::numeric_limits<double>::infinity();
constexpr ValueRange Above_Zero(const char* rule, const char* unit) {
    return {0, noBound, false, true, rule, unit};
}
constexpr ValueRange At_Least_Zero(const char* rule, const char* unit) {
    return {0, noBound, true, true, rule, unit};
}
