// Fuzz target: a sweep's manifest (DIR/manifest.toml), read as run, status and gather read
// it.
//
// The input is the manifest's text. What must hold: no crash and no sanitizer report; a
// manifest that is refused is refused in one problem that names the file ("manifest.toml:
// ..."), one line as the tool shows it; a manifest that is accepted can be used whole: every
// point's folder, values and description, every point's state from a folder that is not
// there, and its text written again reads back to the same text.
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "fuzz_support.h"
#include "sweep/sweep.h"
#include "sweep/sweep_files.h"

namespace {

void Expect(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Enter_Fuzz_Folder();
    const std::string text(reinterpret_cast<const char*>(data), size);
    Manifest manifest;
    try {
        manifest = Parse_Manifest(text, "manifest.toml");
    } catch (const SweepError& error) {
        Expect(error.message.starts_with("manifest.toml:"));
        Expect(!Has_Control_Character(Printable_Text(error.message)));
        return 0;
    }
    Expect(manifest.pointCount >= 1 && !manifest.axes.empty());
    const std::vector<long long> shape = manifest.Shape();
    for (long long i = 0; i < manifest.pointCount; ++i) {
        const std::vector<long long> indices = manifest.Value_Indices(i);
        Expect(indices.size() == manifest.axes.size());
        for (std::size_t a = 0; a < indices.size(); ++a)
            Expect(indices[a] >= 0 &&
                   indices[a] < static_cast<long long>(manifest.axes[a].values.size()));
        Expect(manifest.Folder(i).starts_with("points/"));
        Expect(!manifest.Describe_Point(i).empty());
        Expect(Point_Status(manifest, "no-such-sweep", i).state == PointState::Failed);
    }
    for (const std::string& name : Required_Files(manifest)) Expect(Is_Plain_Name(name));
    const std::string again = Manifest_Text(manifest);
    try {
        Expect(Manifest_Text(Parse_Manifest(again, "manifest.toml")) == again);
    } catch (const SweepError&) {
        std::abort();
    }
    return 0;
}
