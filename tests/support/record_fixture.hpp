#pragma once
// A throw-away program folder holding record files, for tests that read records "beside the
// program" as the programs do.
#include "platform/core/matfile.hpp"
#include "platform/core/paths.hpp"

#include <armadillo>
#include <filesystem>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace testing_support {

class RecordFolder {
public:
    RecordFolder() : dir_(make_unique_dir()), override_(dir_) {}
    ~RecordFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    RecordFolder(const RecordFolder&) = delete;
    RecordFolder& operator=(const RecordFolder&) = delete;

    // Writes "<variable>.mat" holding `variable`: time (0.02 s steps) and acceleration columns.
    void write(const std::string& variable, const arma::vec& acceleration) const {
        arma::mat samples(acceleration.n_elem, 2);
        for (arma::uword k = 0; k < acceleration.n_elem; ++k) samples(k, 0) = 0.02 * k;
        samples.col(1) = acceleration;
        platform::matfile::save(dir_ / (variable + ".mat"), {{variable, platform::Value(samples)}});
    }

    const std::filesystem::path& path() const { return dir_; }

private:
    static std::filesystem::path make_unique_dir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarskel_records_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        return pattern;
    }
    std::filesystem::path dir_;
    platform::ProgramDirOverride override_;
};

// A reproducible ground-motion-like history.
inline arma::vec test_record(arma::uword length, unsigned seed) {
    arma::arma_rng::set_seed(seed);
    arma::vec a = arma::randn<arma::vec>(length);
    return a;
}

}  // namespace testing_support
