// The ranges that a scene may give the surface, the sky and the shore, in one place, with the
// reasons a value outside them is refused.
#include <cmath>
#include <string>

#include "surface/surface.h"

std::optional<std::string> Wind_Problem(double wind) {
    if (!(wind >= windMinimum && wind <= windMaximum)) return std::string("expected ") + windRule;
    return std::nullopt;
}

std::optional<std::string> Bank_Height_Problem(double height) {
    if (!(height >= bankHeightMinimum && std::isfinite(height)))
        return "the bank's height must be 0 m or more";
    return std::nullopt;
}

std::optional<std::string> Seed_Problem(double seed) {
    if (!(seed >= 0 && seed <= seedMaximum) || seed != std::floor(seed))
        return "the seed must be a whole number 0 ... 9007199254740992";
    return std::nullopt;
}

const std::vector<NamedSkyKind>& Sky_Kinds() {
    static const std::vector<NamedSkyKind> kinds = [] {
        std::vector<NamedSkyKind> list = {{"clear", {SkyKind::Clear, 0}},
                                          {"overcast", {SkyKind::Overcast, 0}}};
        for (int type = 1; type <= 15; ++type)
            list.push_back({"cie" + std::to_string(type), {SkyKind::CieGeneral, type}});
        return list;
    }();
    return kinds;
}

std::optional<SkyModel> Sky_Model_From_Name(std::string_view name) {
    for (const NamedSkyKind& kind : Sky_Kinds())
        if (kind.name == name) return kind.model;
    return std::nullopt;
}

std::optional<std::string> Sky_Kind_Problem(std::string_view name) {
    if (Sky_Model_From_Name(name)) return std::nullopt;
    return "unknown sky kind \"" + std::string(name) +
           "\": the kinds are \"clear\", \"overcast\" and \"cie1\" ... \"cie15\"";
}
