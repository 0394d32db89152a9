#include "explore/explore_json.h"

#include <cmath>
#include <cstdio>

#include "core/number_text.h"

std::string Json_String(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string Json_Exact_Number(double value) {
    return std::isfinite(value) ? Shortest_Text(value) : "null";
}
