/*
 * Reads one numbered, scaled record from the catalogue and moves its histories and short name into
 * the engine's own type, without copying the samples.
 */
#include "records/catalogue.hpp"
#include "engine/run.hpp"

namespace engine {

GroundRecord read_catalogue_record(const platform::TextCell& eq_data, int number, double scale) {
    records::Record record = records::read_record(eq_data, number, scale);
    GroundRecord out;
    out.time = std::move(record.time);
    out.acceleration = std::move(record.acceleration);
    out.points = static_cast<double>(record.points);
    out.name = std::move(record.short_name);
    return out;
}

}  // namespace engine
