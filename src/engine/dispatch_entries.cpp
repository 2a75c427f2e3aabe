#include "engine/dispatch_entries.hpp"

#include "engine/loads.hpp"
#include "platform/core/errors.hpp"

namespace engine {
namespace {

const arma::mat& real_argument(const platform::Args& args, std::size_t i, const char* name) {
    const auto* m = i < args.size() ? std::get_if<arma::mat>(&args[i]) : nullptr;
    if (m == nullptr || m->is_empty()) throw platform::UsageError(std::string("ground: ") + name + " must be a real array");
    return *m;
}

platform::Outputs ground_entry(int, const platform::Args& args) {
    if (args.size() < 3) throw platform::UsageError("ground: needs the acceleration, the number of samples and the time step");
    const arma::mat& a = real_argument(args, 0, "the acceleration");
    const double N = real_argument(args, 1, "the number of samples")(0);
    const double dt = real_argument(args, 2, "the time step")(0);
    const GroundMotion g = ground(arma::vectorise(a), N, dt);
    return {arma::mat(g.a_c), arma::mat(g.v_g), arma::mat(g.x_g)};
}

}  // namespace

std::vector<platform::DispatchEntry> dispatch_entries() { return {{"ground", ground_entry, 3, 3}}; }

}  // namespace engine
