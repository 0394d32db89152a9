#include <gtest/gtest.h>

#include "scene_fixtures.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

void Write_Sky_Spectra(const RunFolder& folder) {
    std::string cmf = "wavelength_nm,x,y,z\n", sun = "wavelength_nm,e\n";
    for (int i = 1; i <= 70; ++i) {
        const std::string nm = std::to_string(375 + 5 * i);
        cmf += nm + "," + std::to_string(i) + "," + std::to_string(2 * i) + "," +
               std::to_string(3 * i) + "\n";
        sun += nm + "," + std::to_string(i) + "e-2\n";
    }
    folder.Write("cmf.csv", cmf);
    folder.Write("sun.csv", sun);
}

std::string Sky_Scene(const KeyChanges& changes) {
    std::vector<std::pair<std::string, std::string>> lines = {
        {"mode", "mode = \"T\""},
        {"xBar", "xBar = { file = \"cmf.csv\", column = \"x\" }"},
        {"yBar", "yBar = { file = \"cmf.csv\", column = \"y\" }"},
        {"zBar", "zBar = { file = \"cmf.csv\", column = \"z\" }"},
        {"solarIrradiance", "solarIrradiance = { file = \"sun.csv\", column = \"e\" }"},
        {"aerosol550", "aerosol550 = 1e-4"},
        {"sunElevation", "sunElevation = 0.5"},
        {"sunAzimuth", "sunAzimuth = 1.0"},
        {"rows", "rows = 3"},
        {"columns", "columns = 4"},
    };
    for (const auto& [key, line] : changes) {
        bool replaced = false;
        for (auto& [k, l] : lines)
            if (k == key) l = line, replaced = true;
        if (!replaced) lines.push_back({key, line});
    }
    std::string text;
    for (const auto& [key, line] : lines) text += line + "\n";
    return text;
}

std::string Replace_Key(const std::string& text, const std::string& key, const std::string& line) {
    std::istringstream in(text);
    std::string out;
    for (std::string l; std::getline(in, l);) {
        if (l.rfind(key + " =", 0) == 0) {
            if (!line.empty()) out += line + "\n";
            continue;
        }
        out += l + "\n";
    }
    return out;
}

std::string Replace_Array(const std::string& text, const std::string& key,
                          const std::string& replacement) {
    std::string out = text;
    const std::size_t begin = out.find("\n" + key + " = [") + 1;
    const std::size_t end = out.find("\n]\n", begin) + 2;
    out.replace(begin, end - begin, replacement);
    return out;
}

long Line_Of_Key(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    long number = 0;
    for (std::string l; std::getline(in, l);) {
        ++number;
        if (l.rfind(key + " =", 0) == 0) return number;
    }
    return 0;
}

ParamValues Reread(const Layout& layout, const std::string& text) {
    ParamValues values(layout);
    std::string buffer = text + " ";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(
        ::fmemopen(buffer.data(), buffer.size(), "r"), std::fclose);
    const std::optional<Rejection> rejection = Read_Layout(in.get(), layout, values);
    EXPECT_FALSE(rejection) << Describe(layout, *rejection);
    return values;
}

::testing::AssertionResult Same_Values(const ParamValues& a, const ParamValues& b) {
    const Layout& layout = a.layout();
    for (std::size_t i = 0; i < layout.items.size(); ++i) {
        const int index = static_cast<int>(i);
        const std::string& name = layout.items[i].name;
        if (a.Count(index) != b.Count(index))
            return ::testing::AssertionFailure()
                   << name << ": " << a.Count(index) << " values against " << b.Count(index);
        for (long long e = 0; e < a.Count(index); ++e) {
            if (layout.items[i].kind != ValueKind::Real) {
                if (a.GetInt(index, e) != b.GetInt(index, e))
                    return ::testing::AssertionFailure()
                           << name << " entry " << e << ": " << a.GetInt(index, e) << " against "
                           << b.GetInt(index, e);
                continue;
            }
            const double x = a.Get(index, e), y = b.Get(index, e);
            if (std::memcmp(&x, &y, sizeof x) != 0)
                return ::testing::AssertionFailure()
                       << name << " entry " << e << ": " << x << " against " << y;
        }
    }
    return ::testing::AssertionSuccess();
}
