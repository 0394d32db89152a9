// Every band of a spectrum at once: each band's solution and table computed wholly by one
// thread, into its own slot, so that the results are the same bytes for any thread count; the
// coupling of a wind-blown surface, the same for every band, is made once before them.
#include "core/parallel.h"
#include "radiance/radiance.h"

std::optional<std::string> Radiance_Upwelling_Tables(std::span<const BandInput> bands,
                                                     const RadianceOptions& options,
                                                     std::span<const double> depths, int muCount,
                                                     int threads,
                                                     std::vector<UpwellingTable>& tables) {
    tables.assign(bands.size(), UpwellingTable{});
    // A wind-blown surface couples the streams the same way in every band: made once.
    SurfaceCoupling coupling;
    if (options.wind > 0)
        if (auto problem = Radiance_Surface_Coupling(options, coupling)) return problem;
    std::vector<std::optional<std::string>> problems(bands.size());
    Parallel_For(bands.size(), std::max(1, threads), 1, [&](std::size_t begin, std::size_t end) {
        BandSolution solution;
        for (std::size_t b = begin; b < end; ++b) {
            problems[b] =
                Radiance_Solve_Band(bands[b].optics, bands[b].light, options, coupling, solution);
            if (!problems[b])
                problems[b] = Radiance_Upwelling_Table(solution, depths, bands[b].bottomReflectance,
                                                       muCount, tables[b]);
        }
    });
    for (std::size_t b = 0; b < bands.size(); ++b)
        if (problems[b]) return "band " + std::to_string(b) + ": " + *problems[b];
    return std::nullopt;
}
