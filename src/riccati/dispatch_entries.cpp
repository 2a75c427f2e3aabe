#include "riccati/dispatch_entries.hpp"

#include "platform/core/errors.hpp"

namespace riccati {
namespace { [[noreturn]] void pending(const char* name) { throw platform::NumericError(std::string(name) + ": not built yet"); } }
platform::Outputs givens_entry(int, const platform::Args&) { pending("givens"); }
platform::Outputs schord_entry(int, const platform::Args&) { pending("schord"); }
platform::Outputs qzexch_entry(int, const platform::Args&) { pending("qzexch"); }
platform::Outputs qzeig_entry(int, const platform::Args&) { pending("qzeig"); }
platform::Outputs abcdchk_entry(int, const platform::Args&) { pending("abcdchk"); }
platform::Outputs care_entry(int, const platform::Args&) { pending("care"); }
platform::Outputs dare_entry(int, const platform::Args&) { pending("dare"); }

platform::DispatchEntry dispatch_entry(std::string_view name) {
    const struct { DeclaredCounts counts; platform::EntryFunction function; } all[] = {
        {givens_counts, givens_entry}, {schord_counts, schord_entry},   {qzexch_counts, qzexch_entry},
        {qzeig_counts, qzeig_entry},   {abcdchk_counts, abcdchk_entry}, {dare_counts, dare_entry},
        {care_counts, care_entry},
    };
    for (const auto& e : all)
        if (e.counts.name == name)
            return {std::string(name), e.function, e.counts.inputs, e.counts.outputs, 1};
    throw platform::UsageError("riccati: no dispatch entry named \"" + std::string(name) + "\"");
}

std::vector<platform::DispatchEntry> dispatch_entries() {
    std::vector<platform::DispatchEntry> out;
    for (const auto* name : {"givens", "schord", "qzexch", "qzeig", "abcdchk", "dare", "care"})
        out.push_back(dispatch_entry(name));
    return out;
}

}  // namespace riccati
