#include "platform/core/dispatch.hpp"

#include "platform/core/errors.hpp"

#include <cctype>
#include <charconv>

namespace platform {

void DispatchTable::add(DispatchEntry entry) {
    if (find(entry.name)) throw UsageError("dispatch table: duplicate entry \"" + entry.name + "\"");
    entries_.push_back(std::move(entry));
}

const DispatchEntry* DispatchTable::find(std::string_view name) const {
    for (const auto& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

const DispatchEntry& entry_named(const std::vector<DispatchEntry>& entries, std::string_view name) {
    for (const auto& e : entries)
        if (e.name == name) return e;
    throw UsageError("no dispatch entry named \"" + std::string(name) + "\"");
}

DispatchTable table_in_order(const std::vector<DispatchEntry>& available, const std::vector<std::string_view>& order) {
    DispatchTable table;
    for (std::string_view name : order) table.add(entry_named(available, name));
    return table;
}

Outputs DispatchTable::call(std::string_view name, const Args& args, int nargout) const {
    const DispatchEntry* entry = find(name);
    if (!entry) throw UsageError("Undefined function \"" + std::string(name) + "\": it is not in the dispatch table");
    if (nargout > entry->outputs)
        throw UsageError(count_error_message(entry->name, entry->line, "outputs", entry->outputs));
    if (entry->inputs >= 0 && static_cast<int>(args.size()) > entry->inputs)
        throw UsageError(count_error_message(entry->name, entry->line, "inputs", entry->inputs));
    Outputs out = entry->function(nargout, args);
    if (static_cast<int>(out.size()) < nargout)
        throw UsageError("function \"" + entry->name + "\" returned fewer outputs than requested");
    return out;
}

std::string count_error_message(std::string_view name, int line, std::string_view what, int declared) {
    std::string n(name);
    return "Run-time Error: File: " + n + " Line: " + std::to_string(line) + " Column: 0 The function \"" + n +
           "\" was called with more than the declared number of " + std::string(what) + " (" +
           std::to_string(declared) + ")";
}

std::optional<CallbackText> parse_callback(std::string_view text) {
    auto trim = [](std::string_view s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
        return s;
    };
    text = trim(text);
    auto open = text.find('(');
    if (open == std::string_view::npos || text.empty() || text.back() != ')') return std::nullopt;
    std::string_view name = trim(text.substr(0, open));
    std::string_view number = trim(text.substr(open + 1, text.size() - open - 2));
    if (name.empty() || number.empty()) return std::nullopt;
    if (!(std::isalpha(static_cast<unsigned char>(name.front())))) return std::nullopt;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return std::nullopt;
    long value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return CallbackText{std::string(name), static_cast<double>(value)};
}

}  // namespace platform
